// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/link_settings.h"
#include "plc_sim/sim_server.h"
#include "plc_sim/sim_slave.h"
#include "plc_sim/slave_setup.h"
#include "tag_table/table_columns.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnovel::cli {

struct ServeOptions {
    plc::LinkSettings link; // where to listen, or the serial line
    sim::SlaveSetup setup;
    sim::ServeOptions serving;
    std::vector<std::string> sets; // --set ADDRESS=VALUE[:TYPE], as given
    std::optional<DataType> type;  // --type: of each --set without one
    std::string table;             // --table FILE; empty for none
    std::string sheet;             // a workbook's sheet; empty for the first that holds cells
    tag_table::TagTableOptions tableOptions;
};

// A --set argument as a tag: "VD204=12.5:REAL", "VW100=ramp(0,100,10s)",
// `type` for one without a type; or why it is none, as one line without
// the program's name.
std::variant<sim::SimTag, std::string> tagOfSet(std::string_view argument, std::optional<DataType> type,
                                                const ModbusSettings &settings);

// Serves the values set until Ctrl+C or SIGTERM, printing each write
// received (and with options.serving.logRequests each request) as a CSV row.
// Exit status 0 after a clean stop, 2 for a --set or a table that cannot be
// used, 3 when it cannot listen or open the device, read the table or
// write the output.
int runServe(const ServeOptions &options, std::FILE *out, std::FILE *err);

} // namespace tarnovel::cli
