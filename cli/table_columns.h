// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

// A 1-based column number given as --column, or 0.
std::size_t columnNumber(std::string_view column);

// The 0-based index of a header's column: by name in any case first, the
// header decoded from `encoding` ("utf-8", "gbk", "gb18030"; empty for UTF-8,
// else GBK), then by number.
std::optional<std::size_t> findColumn(const std::vector<std::string> &header, const std::string &column,
                                      const std::string &encoding);

} // namespace tarnovel::cli
