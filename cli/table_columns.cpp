// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/table_columns.h"

#include "cli/native_io.h"
#include "cli/printable.h"
#include "conversion/number_text.h"

#include <algorithm>

namespace tarnovel::cli {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = static_cast<unsigned char>(text.front()) < 0x80 ? 1 : utf8Length(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

// A header cell as UTF-8, so that a name given on the command line finds it.
std::string headerName(std::string_view cell, const std::string &encoding) {
    if (encoding == "utf-8" || (encoding.empty() && isValidUtf8(cell))) {
        return std::string(cell);
    }
    return legacyToUtf8(cell, encoding.empty() ? "gbk" : encoding).value_or(std::string(cell));
}

} // namespace

std::size_t columnNumber(std::string_view column) {
    const auto number = readWholeNumber(column);
    return number && column.find('.') == std::string_view::npos && number->whole <= 100000
               ? static_cast<std::size_t>(number->whole)
               : 0;
}

std::optional<std::size_t> findColumn(const std::vector<std::string> &header, const std::string &column,
                                      const std::string &encoding) {
    const std::string wanted = lowerAscii(trimBlanks(column));
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (lowerAscii(trimBlanks(headerName(header[i], encoding))) == wanted) {
            return i;
        }
    }
    const std::size_t number = columnNumber(column);
    if (number >= 1 && number <= header.size()) {
        return number - 1;
    }
    return std::nullopt;
}

} // namespace tarnovel::cli
