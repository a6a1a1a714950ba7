// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "tag_table/table_columns.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::tag_table {

// One row of a held table, or one address given alone.
struct HeldRow {
    enum class Kind {
        Address, // converted, or with a fault
        Blank,   // a blank line or empty row of a table: written back as it is
        Empty,   // a table row with an empty address cell: written back with empty cells
    };
    Kind kind = Kind::Address;
    std::string input;            // the address as given; its start only when it is too long
    std::optional<DataType> type; // its own, the table's or the one given; none for the area's own
    Result<AddressConversion> conversion = Failure::EmptyText; // when fault is None
    RowFault fault = RowFault::None;
    std::size_t quoteLine = 0; // for UnclosedQuote
    std::string typeCell;      // for UnknownType: the type cell, or the suffix, that names no type
    std::string raw;           // a table record's bytes, closed and padded so that results line up
    std::string ending;        // a table record's ending
    bool foreign = false;      // the record is not valid in the table's encoding
};

// A whole tag table, held: a read plans every address before it writes a row.
struct HeldTable {
    std::vector<HeldRow> rows;
    std::string head; // the blank lines and the header, with its ending
    char delimiter = ',';
    std::string encoding = "utf-8";         // the table's, given or decided from its start
    bool table = false;                     // the rows are a table's records, not addresses given alone
    std::optional<HeaderFault> headerFault; // the header cannot be used
    int readError = 0;                      // the system's error number when the table was not read whole
};

// An address given alone, with `type` for one without a suffix; a suffix
// that names no type is the fault UnknownType.
HeldRow heldRowOf(std::string_view input, std::optional<DataType> type, const ModbusSettings &settings);

HeldTable holdTable(std::FILE *table, const TagTableOptions &options, const ModbusSettings &settings);

} // namespace tarnovel::tag_table
