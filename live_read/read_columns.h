// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "live_read/local_time.h"
#include "live_read/value_decoding.h"
#include "tag_table/row_cells.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::live {

// The columns a read row can show: the converter's, then these. A log of
// reads has the same columns whichever face writes it.
inline constexpr std::array<std::string_view, 4> kReadColumns = {"type", "value", "raw", "time"};
enum ReadColumn : std::size_t { kType = tag_table::kColumns.size(), kValue, kRaw, kTime, kAllReadColumns };

std::string_view readColumnName(std::size_t column);

// What a header calls the time column: the face's `name`, with the zone's
// offset at `at` for Excel times, which carry none of their own:
// "time (UTC+08:00)".
std::string timeHeading(std::string_view name, TimeStyle style, std::chrono::system_clock::time_point at);
// A column's name in a header, time's as `time`.
std::string_view readColumnHeading(std::size_t column, std::string_view time);

// The column names of `list` ("plc,value,time"), as indexes; none with a
// repeated name or one that is not among the first `known` columns (the
// converter's kColumns.size(), or kAllReadColumns).
std::optional<std::vector<std::size_t>> parseColumns(std::string_view list, std::size_t known);

// The columns shown when none are chosen: `few` for people reading a line
// each; otherwise every one but time, then time first when polling.
std::vector<std::size_t> defaultReadColumns(bool few, bool polling);

// What a read adds to the converter's cells.
struct ReadCells {
    std::optional<DecodedValue> value;
    std::string time;
};

// A cell's text, as CSV and text show it.
std::string readCellText(std::size_t column, const tag_table::RowCells &cells, const ReadCells &read);

} // namespace tarnovel::live
