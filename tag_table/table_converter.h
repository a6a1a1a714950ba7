// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "tag_table/output_buffer.h"
#include "tag_table/row_cells.h"
#include "tag_table/table_columns.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <vector>

namespace tarnovel::tag_table {

// What converting a whole table came to; `out` tells whether it was written.
struct TableConversion {
    std::optional<HeaderFault> headerFault; // the header cannot be used: nothing was written
    int readError = 0;                      // the system's error number when the table was not read whole
    std::size_t rows = 0;                   // rows with an address, or a fault
    std::size_t failed = 0;                 // of them, rows with an error
    std::size_t firstFailedLine = 0;        // the line the first of them starts on
};

// A tag table written back record by record as it streams in from `table`,
// each record as it came with the result columns (indexes into kColumns)
// appended in its own delimiter, closed and padded so that they stand under
// their headings. Only the header is held, until its column is found.
TableConversion convertTable(std::FILE *table, const TagTableOptions &options, const ModbusSettings &settings,
                             const std::vector<std::size_t> &results, const ResultWording &wording,
                             OutputBuffer &out);

} // namespace tarnovel::tag_table
