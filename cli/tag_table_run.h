// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"

#include <cstdio>
#include <optional>
#include <string>

namespace tarnovel::cli {

struct TagTableOptions {
    std::string column;            // a header name (any case), or a 1-based column number
    std::string typeColumn;        // the same for a column of data types; empty for none
    std::optional<DataType> type;  // for rows with no type of their own
    std::optional<char> delimiter; // found in the first line when not given
    bool header = true;            // false: every record is a row, and none is added
    std::string encoding;          // of the header: "utf-8", "gbk", "gb18030"; empty for UTF-8, else GBK
};

// A tag table from `table`, written to `out` as it came with the result
// columns appended to each record, in the table's own delimiter.
int runTagTable(const ModbusSettings &settings, std::FILE *table, const TagTableOptions &options,
                std::FILE *out, std::FILE *err);

} // namespace tarnovel::cli
