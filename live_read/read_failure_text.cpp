// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/read_failure_text.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace tarnovel::live {

using plc::LinkError;
using plc::LinkFailure;

namespace {

// What the slave library's limits are called for each table, for exception 02.
std::string_view limitName(ModbusTable table) {
    // Coils and discrete inputs share one limit. Holding registers leave the switch for the text
    // below it, which names two causes, because a differing start address can also put a request
    // outside the slave's range.
    switch (table) {
    case ModbusTable::Coil:
    case ModbusTable::DiscreteInput:
        return "beyond MaxIQ";
    case ModbusTable::InputRegister:
        return "beyond MaxAI";
    case ModbusTable::HoldingRegister:
        break;
    }
    return "beyond MaxHold, or the start address (HoldStart) differs from --start";
}

std::string twoHexDigits(int code) {
    char number[8];
    // The mask keeps the number to two digits, so 11 gives "0B". Without it a negative code would
    // print as eight digits, more than the buffer holds.
    std::snprintf(number, sizeof number, "%02X", static_cast<unsigned>(code) & 0xFFU);
    return number;
}

// Codes 05 and above, which the PLC's slave library does not send: a
// gateway or another slave may.
std::string exceptionText(int code) {
    // The code itself is the index, so the order matters and the gaps at 0 and 9 need their filler
    // entries. The last entry is code 11, shown as 0B.
    static constexpr std::array<std::string_view, 12> kNames = {"not a defined exception code",
                                                                "illegal function",
                                                                "illegal data address",
                                                                "illegal data value",
                                                                "slave device failure",
                                                                "acknowledge",
                                                                "slave device busy",
                                                                "negative acknowledge",
                                                                "memory parity error",
                                                                "not a defined exception code",
                                                                "gateway path unavailable",
                                                                "gateway target device failed to respond"};
    // The sign is tested before the cast to an unsigned index. A code outside the table takes the
    // first entry's words but keeps its own number: 32 gives "exception 20 (not a defined
    // exception code)".
    const std::string_view name = code >= 0 && code < static_cast<int>(kNames.size())
                                      ? kNames[static_cast<std::size_t>(code)]
                                      : kNames.front();
    return "exception " + twoHexDigits(code) + " (" + std::string(name) + ")";
}

} // namespace

std::string linkFailureText(const LinkFailure &failure, ModbusTable table, const plc::LinkSettings &link) {
    // What `received` and `expected` hold depends on the error: an exception code, a transaction
    // id, a unit, a function code or a byte count. `table` matters only for an illegal address,
    // and `link` only for the timeout and serial device texts.
    switch (failure.error) {
    case LinkError::ConnectionRefused:
        return "connection refused: nothing listens there, or the PLC's Modbus TCP server is off";
    case LinkError::HostUnreachable:
        return "host unreachable";
    case LinkError::NameNotResolved:
        return "the host name does not resolve to an address: check --tcp";
    case LinkError::Timeout:
        // Kept apart from IncompleteReply below: here the hint is about the unit and the slave's
        // setup, there part of a reply may have come and only the time limit is named.
        return "no answer within " + std::to_string(link.timeout.count()) +
               " ms: check --unit and that the slave is configured for this address";
    case LinkError::ConnectionClosed:
        return "the PLC closed the connection before its reply was complete";
    case LinkError::IllegalFunction:
        return "exception 01 (illegal function): the PLC does not take this function code";
    case LinkError::IllegalAddress:
        return "exception 02 (illegal data address): likely " + std::string(limitName(table));
    case LinkError::IllegalValue:
        return "exception 03 (illegal data value): the request's count is out of range";
    case LinkError::DeviceFailure:
        return "exception 04 (slave device failure)";
    case LinkError::OtherException:
        // Codes 01 to 04 have their own cases above, so this takes the others: 6 gives "exception
        // 06 (slave device busy)".
        return exceptionText(failure.received);
    case LinkError::IncompleteReply:
        return "the reply was not complete within " + std::to_string(link.timeout.count()) + " ms";
    case LinkError::WrongTransaction:
        return "a reply to another request: transaction id " + std::to_string(failure.received) + ", where " +
               std::to_string(failure.expected) + " was sent";
    case LinkError::NotModbus:
        return "not a Modbus reply: protocol id " + std::to_string(failure.received) + ", where Modbus has 0";
    case LinkError::WrongUnit:
        return "a reply from another slave: unit " + std::to_string(failure.received) + ", where --unit is " +
               std::to_string(failure.expected);
    case LinkError::WrongFunction:
        // Function codes are written in hexadecimal, unlike the ids, units and byte counts around
        // them, which are decimal.
        return "a reply with function code " + twoHexDigits(failure.received) + ", where " +
               twoHexDigits(failure.expected) + " was sent";
    case LinkError::WrongLength:
        // Here `expected` is the size worked out from the reply's contents, not a number that was
        // sent.
        return "a malformed reply: its length field says " + std::to_string(failure.received) +
               " bytes, its contents " + std::to_string(failure.expected);
    case LinkError::WrongByteCount:
        return "a malformed reply: " + std::to_string(failure.received) + " data bytes, where " +
               std::to_string(failure.expected) + " were asked for";
    case LinkError::BadChecksum:
        return "a reply with a wrong CRC: check baud rate, parity and wiring";
    case LinkError::DeviceMissing:
        // std::get throws when the target is not an RtuTarget, so this error and DeviceBusy must
        // be reported only for a serial link.
        return "no serial device " + std::get<plc::RtuTarget>(link.target).device;
    case LinkError::DeviceBusy:
        return "serial device " + std::get<plc::RtuTarget>(link.target).device +
               " is busy or may not be opened";
    case LinkError::Stopped:
        return "stopped before its reply came";
    case LinkError::Other:
        break;
    }
    // Other has no words of its own, so the system's error number supplies them. An error value
    // without a case would end here too.
    return std::strerror(failure.systemError);
}

// Why a tag has no value, in words.
std::string notReadText(const TagReading &reading, ModbusTable table, const plc::LinkSettings &link) {
    // The first two reasons come from the address alone, so neither looks at `reading.failure`.
    // The remaining ones are worded from it, None included, so this is meant for a tag that has no
    // value.
    switch (reading.why) {
    case NotRead::BelowStart:
        return "below the start address: no master can read it";
    case NotRead::OutOfRange:
        return "not read: it lies beyond the protocol's range";
    case NotRead::LinkFailed:
    case NotRead::None:
        break;
    }
    return linkFailureText(reading.failure, table, link);
}

} // namespace tarnovel::live
