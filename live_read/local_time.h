// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <string>

namespace tarnovel::live {

// How a read's time is written.
enum class TimeStyle {
    Iso,   // "2026-12-13T10:58:01.123+01:00": the offset in every cell
    Excel, // "2026-12-13 10:58:01.123": a date-time to Excel; the offset goes in the header
};

// Local time as ISO 8601 with milliseconds and the offset from UTC:
// "2026-12-13T10:58:01.123+01:00".
std::string isoLocalTime(std::chrono::system_clock::time_point when);

// Local time in `style`.
std::string localTimeText(std::chrono::system_clock::time_point when, TimeStyle style);

// The local zone's offset from UTC at `when`: "UTC+08:00", "UTC-03:30".
std::string utcOffsetName(std::chrono::system_clock::time_point when);

// The local date and a span of time to the second: "2026-12-14 10:51:48 – 10:53:12",
// the end's date too where it falls on another day.
std::string localSpanText(std::chrono::system_clock::time_point from,
                          std::chrono::system_clock::time_point to);

} // namespace tarnovel::live
