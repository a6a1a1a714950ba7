// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/excel_reading.h"

#include <algorithm>

namespace tarnovel {
namespace {

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool excelWouldChange(std::string_view cell) {
    const auto point = cell.find('.');
    const std::string_view whole = cell.substr(0, point);
    if (!allDigits(whole)) {
        return false;
    }
    if (point == std::string_view::npos) {
        return whole.size() > 1 && whole.front() == '0';
    }
    const std::string_view fraction = cell.substr(point + 1);
    return allDigits(fraction) && ((whole.size() > 1 && whole.front() == '0') || fraction.back() == '0');
}

} // namespace tarnovel
