// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace tarnovel::tag_table {

// One cell as RFC 4180 wants it, into a buffer with room for
// 2 * cell.size() + 2 bytes: quoted, with doubled quotes, only where it holds
// the delimiter, a quote or a line break. Gives the end.
char *putCsvCell(char *out, std::string_view cell, char delimiter = ',');

// The same appended to a string.
void appendCsvCell(std::string &out, std::string_view cell, char delimiter = ',');

// What ends a record the program writes itself, as RFC 4180 has it.
inline constexpr std::string_view kRecordEnd = "\r\n";

} // namespace tarnovel::tag_table
