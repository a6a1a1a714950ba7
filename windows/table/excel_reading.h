// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace tarnovel {

// Excel opens a CSV cell that looks like a number as that number: a
// reference loses its leading zeros (00014 becomes 14) or a bit's
// trailing zero (40051.10 becomes 40051.1), and means another place.
bool excelWouldChange(std::string_view cell);

} // namespace tarnovel
