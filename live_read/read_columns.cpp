// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/read_columns.h"

#include "conversion/data_type.h"
#include "live_read/value_text.h"

#include <algorithm>

namespace tarnovel::live {

using tag_table::kColumns;

// Names, chooses and fills the columns of a read's output. All functions share one index space:
// the converter's columns come first and the read's own follow, so an index at or past
// kColumns.size() is shifted down to look in kReadColumns. parseColumns or defaultReadColumns
// gives the indexes, and the heading and cell functions then take them one at a time. An index
// must be below kAllReadColumns.
std::string_view readColumnName(std::size_t column) {
    return column < kColumns.size() ? kColumns[column] : kReadColumns[column - kColumns.size()];
}

std::string timeHeading(std::string_view name, TimeStyle style, std::chrono::system_clock::time_point at) {
    std::string heading(name);
    if (style == TimeStyle::Excel) {
        heading += " (" + utcOffsetName(at) + ")";
    }
    return heading;
}

std::string_view readColumnHeading(std::size_t column, std::string_view time) {
    return column == kTime ? time : readColumnName(column);
}

std::optional<std::vector<std::size_t>> parseColumns(std::string_view list, std::size_t known) {
    std::vector<std::size_t> columns;
    while (true) {
        const auto comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        std::size_t column = 0;
        // The search stops at `known`, so a caller that passes kColumns.size() has "value" refused
        // like an unknown name. An empty list or a trailing comma still yields one empty name to
        // look up.
        while (column < known && readColumnName(column) != name) {
            ++column;
        }
        if (column == known || std::find(columns.begin(), columns.end(), column) != columns.end()) {
            return std::nullopt;
        }
        columns.push_back(column);
        if (comma == std::string_view::npos) {
            return columns;
        }
        list.remove_prefix(comma + 1);
    }
}

std::vector<std::size_t> defaultReadColumns(bool few, bool polling) {
    using enum tag_table::Column;
    std::vector<std::size_t> columns;
    // Time goes in before either set, so it leads the row for both.
    if (polling) {
        columns.push_back(kTime);
    }
    if (few) {
        columns.insert(columns.end(), {kInput, kPlc, kReference, kType, kValue, kError});
        return columns;
    }
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
        columns.push_back(column);
    }
    columns.insert(columns.end(), {kType, kValue, kRaw});
    return columns;
}

std::string readCellText(std::size_t column, const tag_table::RowCells &cells, const ReadCells &read) {
    if (column < kColumns.size()) {
        return std::string(cells[column]);
    }
    switch (column) {
    case kType:
        // A value may come without a type, so both are tested; either one missing leaves the cell
        // empty.
        return read.value && read.value->type ? std::string(typeName(*read.value->type)) : std::string();
    case kValue:
        return read.value ? valueText(*read.value) : std::string();
    case kRaw:
        return read.value ? read.value->raw : std::string();
    default:
        break;
    }
    // kTime has no case of its own and arrives here through the default.
    return read.time;
}

} // namespace tarnovel::live
