// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "tag_table/table_columns.h"

#include <cstdio>
#include <vector>

namespace tarnovel::cli {

// A tag table from `table`, written to `out` as it came with the result
// columns (indexes into kColumns; empty for every one) appended to each
// record, in the table's own delimiter.
int convertTagTable(const ModbusSettings &settings, std::FILE *table,
                    const tag_table::TagTableOptions &options, const std::vector<std::size_t> &columns,
                    std::FILE *out, std::FILE *err);

} // namespace tarnovel::cli
