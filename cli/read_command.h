// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/row_writer.h"
#include "conversion/address_model.h"
#include "plc_link/modbus_link.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tarnovel::cli {

struct ReadOptions {
    plc::LinkSettings link;
    ModbusSettings settings;
    OutputFormat format = OutputFormat::Text;
    std::vector<std::string> addresses;
};

// "host", "host:502", "[::1]:1502": the TCP target of --tcp.
std::optional<plc::TcpTarget> parseTcpTarget(const std::string &text);

// Reads the addresses from the PLC and writes one row each, with the
// converter's columns, the decoded value and the raw bits or registers.
// Exit status 0, or 1 when any address could not be read.
int runRead(const ReadOptions &options, std::FILE *out, std::FILE *err);

} // namespace tarnovel::cli
