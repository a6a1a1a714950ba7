// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

namespace tarnovel::live {

// Local time as ISO 8601 with milliseconds and the offset from UTC:
// "2026-12-13T10:58:01.123+01:00".
std::string isoLocalTime(std::chrono::system_clock::time_point when);

} // namespace tarnovel::live
