// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/local_time.h"

#include <cstdio>
#include <ctime>

namespace tarnovel::live {
namespace {

struct BrokenDown {
    std::tm local{};
    std::tm utc{};
};

BrokenDown brokenDown(std::time_t seconds) {
    BrokenDown parts;
#ifdef _WIN32
    localtime_s(&parts.local, &seconds);
    gmtime_s(&parts.utc, &seconds);
#else
    localtime_r(&seconds, &parts.local);
    gmtime_r(&seconds, &parts.utc);
#endif
    return parts;
}

// Minutes east of UTC, from the two broken-down times: %z is not the same
// on every C library.
long offsetMinutes(const std::tm &local, const std::tm &utc) {
    long days = local.tm_yday - utc.tm_yday;
    if (local.tm_year != utc.tm_year) {
        days = local.tm_year > utc.tm_year ? 1 : -1;
    }
    return days * 1440 + (local.tm_hour - utc.tm_hour) * 60L + (local.tm_min - utc.tm_min);
}

} // namespace

std::string isoLocalTime(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    const auto parts = brokenDown(static_cast<std::time_t>(seconds.count()));
    const long offset = offsetMinutes(parts.local, parts.utc);
    const long shown = offset < 0 ? -offset : offset;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                  parts.local.tm_year + 1900, parts.local.tm_mon + 1, parts.local.tm_mday,
                  parts.local.tm_hour, parts.local.tm_min, parts.local.tm_sec, static_cast<int>(millis),
                  offset < 0 ? '-' : '+', shown / 60, shown % 60);
    return text;
}

} // namespace tarnovel::live
