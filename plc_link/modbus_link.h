// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct _modbus;

namespace tarnovel::plc {

struct TcpTarget {
    std::string host;
    std::string port = "502";
};

// The baud rates libmodbus sets on this system; any other would leave the
// line at 9600 without a word.
#ifdef _WIN32
inline constexpr std::array<int, 15> kBaudRates = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                                   19200, 38400, 57600, 115200, 230400, 250000, 460800};
#else
inline constexpr std::array<int, 23> kBaudRates = {
    110,    300,    600,    1200,   2400,    4800,    9600,    19200,   38400,   57600,   115200, 230400,
    460800, 500000, 576000, 921600, 1000000, 1152000, 1500000, 2500000, 3000000, 3500000, 4000000};
#endif

struct RtuTarget {
    std::string device;
    int baud = 9600;
    char parity = 'E';
    int dataBits = 8;
    int stopBits = 1;
};

struct LinkSettings {
    std::variant<TcpTarget, RtuTarget> target;
    int unit = 1;
    std::chrono::milliseconds timeout{1000};
};

// Why a connection or a request failed. Each front end words these itself.
enum class LinkError {
    ConnectionRefused, // nothing listens on the port
    HostUnreachable,   // no route to the host
    NameNotResolved,   // the host name does not resolve to an address
    Timeout,           // no answer, or no connection, within the timeout
    ConnectionClosed,  // the peer closed the connection, in the middle of a reply too
    IllegalFunction,   // exception 01
    IllegalAddress,    // exception 02: past MaxHold, MaxIQ or MaxAI, or a wrong start address
    IllegalValue,      // exception 03
    DeviceFailure,     // exception 04
    OtherException,    // an exception code other than 01 to 04; `exception` holds it
    WrongLength,       // a reply whose length does not fit the request
    BadChecksum,       // an RTU reply with a wrong CRC
    DeviceMissing,     // no serial device at that path
    DeviceBusy,        // the serial device is in use or may not be opened
    Other              // anything else the system reports
};

struct LinkFailure {
    LinkError error = LinkError::Other;
    int systemError = 0; // errno, for the Other case
    int exception = -1;  // an OtherException's code, or -1 where libmodbus did not keep it
};

template <typename T> using LinkResult = std::variant<T, LinkFailure>;

// A Modbus master over libmodbus that can only read: it sends function codes
// 01 to 04 and nothing else, as no write call exists here.
class ModbusLink {
  public:
    static LinkResult<std::unique_ptr<ModbusLink>> open(const LinkSettings &settings);
    ~ModbusLink();
    ModbusLink(const ModbusLink &) = delete;
    ModbusLink &operator=(const ModbusLink &) = delete;

    // Coils (01) or discrete inputs (02), one byte 0 or 1 per bit.
    LinkResult<std::vector<std::uint8_t>> readBits(ModbusTable table, std::uint32_t offset,
                                                   std::uint32_t count);
    // Holding (03) or input (04) registers.
    LinkResult<std::vector<std::uint16_t>> readRegisters(ModbusTable table, std::uint32_t offset,
                                                         std::uint32_t count);

  private:
    ModbusLink(_modbus *context, bool tcp) : m_context(context), m_tcp(tcp) {}
    // After a reply that was not the one asked for: drop what is left of it,
    // so that the next request is answered afresh.
    void recover(const LinkFailure &failure);

    _modbus *m_context;
    bool m_tcp;
};

} // namespace tarnovel::plc
