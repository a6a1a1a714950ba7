// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/csv_cell.h"

#include <csv.h>

namespace tarnovel::tag_table {

char *putCsvCell(char *out, std::string_view cell, char delimiter) {
    // One pass that copies as it looks: most cells are a few plain characters.
    char *first = out;
    for (const char c : cell) {
        if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
            return first + csv_write(first, 2 * cell.size() + 2, cell.data(), cell.size());
        }
        *out++ = c;
    }
    return out;
}

void appendCsvCell(std::string &out, std::string_view cell, char delimiter) {
    const std::size_t at = out.size();
    out.resize(at + 2 * cell.size() + 2);
    out.resize(static_cast<std::size_t>(putCsvCell(out.data() + at, cell, delimiter) - out.data()));
}

} // namespace tarnovel::tag_table
