// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "tag_table/table_columns.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tarnovel::cli {

// One address to read, with its row in a tag table when it comes from one.
struct ReadTag {
    enum class Kind {
        Address, // converted, to be read
        Blank,   // a blank line or empty row of a table: written back as it is
        Empty,   // a table row with an empty address cell: written back with empty cells
    };
    Kind kind = Kind::Address;
    std::string input;
    std::optional<DataType> type; // its own, the table's or --type; none for the area's own
    Result<AddressConversion> conversion = Failure::EmptyText;
    std::string error; // what the model does not know of: too long, an unknown type, a table's fault
    std::string raw;   // a table record's bytes, and its ending
    std::string ending;
};

struct ReadTags {
    std::vector<ReadTag> tags;
    bool table = false;
    std::string head; // a table's blank lines and header, with its ending
    char delimiter = ',';
};

// The tag from one address as given, with `type` for one without a suffix.
ReadTag tagFromText(std::string_view input, std::optional<DataType> type, const ModbusSettings &settings);

// A whole tag table, held: a read plans every address before it writes a
// row. Gives the exit status where it cannot be used (no header or column).
std::variant<ReadTags, int> readTableTags(std::FILE *table, const tag_table::TagTableOptions &options,
                                          const ModbusSettings &settings, std::FILE *err);

// One address a line, blank lines skipped.
std::variant<ReadTags, int> readLineTags(std::FILE *in, std::optional<DataType> type,
                                         const ModbusSettings &settings, std::FILE *err);

} // namespace tarnovel::cli
