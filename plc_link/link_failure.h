// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <variant>

namespace tarnovel::plc {

// Why a connection or a request failed. Each front end words these itself.
enum class LinkError {
    ConnectionRefused, // nothing listens on the port
    HostUnreachable,   // no route to the host
    NameNotResolved,   // the host name does not resolve to an address
    Timeout,           // no answer, or no connection, within the timeout
    IncompleteReply,   // part of a reply came, the rest not within the timeout
    ConnectionClosed,  // the peer closed the connection, in the middle of a reply too
    IllegalFunction,   // exception 01
    IllegalAddress,    // exception 02: past MaxHold, MaxIQ or MaxAI, or a wrong start address
    IllegalValue,      // exception 03
    DeviceFailure,     // exception 04
    OtherException,    // any other exception code; `received` holds it
    WrongTransaction,  // a TCP reply whose transaction id is not the request's
    NotModbus,         // a TCP reply whose protocol id is not 0
    WrongUnit,         // a reply from a unit other than --unit
    WrongFunction,     // a reply with a function code other than the request's
    WrongLength,       // a reply whose length field does not fit its contents
    WrongByteCount,    // a reply carrying more or fewer bytes than asked for
    BadChecksum,       // an RTU reply with a wrong CRC
    DeviceMissing,     // no serial device at that path
    DeviceBusy,        // the serial device is in use or may not be opened
    Stopped,           // a stop was requested while the request waited for its reply
    Other              // anything else the system reports
};

struct LinkFailure {
    LinkError error = LinkError::Other;
    int systemError = 0; // errno, for the Other case
    int received = -1;   // the wrong transaction id, unit, function, byte count or exception code
    int expected = -1;   // what the request asked for in its place

    friend bool operator==(const LinkFailure &, const LinkFailure &) = default;
};

template <typename T> using LinkResult = std::variant<T, LinkFailure>;

} // namespace tarnovel::plc
