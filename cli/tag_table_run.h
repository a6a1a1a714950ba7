// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/table_columns.h"
#include "conversion/address_model.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tarnovel::cli {

// A tag table from `table`, written to `out` as it came with the result
// columns (indexes into kColumns; empty for every one) appended to each
// record, in the table's own delimiter.
int runTagTable(const ModbusSettings &settings, std::FILE *table, const TagTableOptions &options,
                const std::vector<std::size_t> &columns, std::FILE *out, std::FILE *err);

} // namespace tarnovel::cli
