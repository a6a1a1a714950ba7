// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/row_writer.h"
#include "conversion/address_model.h"
#include "live_read/local_time.h"
#include "plc_link/modbus_link.h"
#include "tag_table/table_columns.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tarnovel::cli {

struct ReadOptions {
    plc::LinkSettings link;
    ModbusSettings settings;
    OutputFormat format = OutputFormat::Text;
    std::vector<std::string> addresses; // none and no table: one a line from standard input
    std::optional<DataType> type;       // --type
    std::FILE *table = nullptr;         // --csv, open
    tag_table::TagTableOptions tableOptions;
    std::optional<std::chrono::milliseconds> interval; // polling
    std::optional<std::uint64_t> repeat;               // rounds; none: until stopped
    std::vector<std::size_t> columns;                  // --columns; empty for the format's own
    bool stats = false;
    live::TimeStyle time = live::TimeStyle::Iso; // --time
};

// Reads the addresses from the PLC in as few requests as the line model
// finds cheapest and writes one row each, round after round when polling:
// the converter's columns, the type, the value, the raw bits or registers
// and the time. Exit status 0, 1 when any row could not be read, 2 for a
// table that cannot be used, 3 when the output could not be written.
int runRead(const ReadOptions &options, std::FILE *in, std::FILE *out, std::FILE *err);

} // namespace tarnovel::cli
