// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/data_type.h"
#include "tag_table/table_columns.h"
#include "tag_table/xlsx_reader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A tag table's addresses, types and values, for the simulator to serve:
// read as the converter and `read` read tables, with a value column.
namespace tarnovel::cli {

// A row with an address, or one that cannot be used.
struct TableValue {
    std::size_t row = 0;          // the CSV line or the sheet's row, from 1
    std::string address;          // as UTF-8
    std::optional<DataType> type; // the type column's, or none for the area's own
    std::string value;            // the value cell as UTF-8; empty when blank
    tag_table::RowFault fault = tag_table::RowFault::None;
    std::size_t quoteLine = 0; // for UnclosedQuote
    std::string typeCell;      // for UnknownType
};

struct TableValues {
    std::vector<TableValue> rows;
    bool hasValues = false;                            // a value column was given or found
    std::optional<tag_table::HeaderFault> headerFault; // the header cannot be used
    int openError = 0;                                 // a CSV table that does not open: the system's error
    int readError = 0;                                 // a CSV table not read whole: the system's error
    bool workbook = false;                             // read as an Excel workbook
    tag_table::XlsxReadResult read;                    // a workbook's read, and its fault
    std::vector<std::string> emptySheets;              // passed over before the sheet read
};

// A CSV table or an Excel workbook's sheet (`sheet`, or the first that
// holds cells), by its UTF-8 path; a value column is guessed unless given.
TableValues readTableValues(const std::string &path, const std::string &sheet,
                            tag_table::TagTableOptions options);

} // namespace tarnovel::cli
