// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <variant>

namespace tarnovel::plc {

struct TcpTarget {
    std::string host;
    std::string port = "502";
};

// "host", "host:502", "[::1]:1502", as a person gives a TCP target; none
// without a host, or with a port outside 1 to 65535.
std::optional<TcpTarget> parseTcpTarget(const std::string &text);

// Where a slave listens, as given: "1502" on 127.0.0.1, "0.0.0.0:502" on
// every interface, "[::1]:1502"; port 0 lets the system choose. None
// without a port, with an empty host, or with a port past 65535.
std::optional<TcpTarget> parseListenTarget(const std::string &text);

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

// The unit ids a master may address: 0 is broadcast, 248 and up reserved.
inline constexpr int kHighestUnit = 247;
// The longest wait for a connection or a reply, in ms: ten minutes.
inline constexpr int kLongestTimeoutMs = 600000;

struct LinkSettings {
    std::variant<TcpTarget, RtuTarget> target;
    int unit = 1;
    std::chrono::milliseconds timeout{1000};
};

} // namespace tarnovel::plc
