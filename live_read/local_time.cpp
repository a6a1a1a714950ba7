// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/local_time.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace tarnovel::live {
namespace {

// Writes clock times as local date and time texts, with the offset from UTC where the style or
// caller asks for it. Each public function floors its time point to whole seconds and has
// brokenDown split it into calendar fields. The offset is the difference between the local and UTC
// fields of the same instant, so it follows daylight saving at that instant. Nothing is kept
// between calls.
struct BrokenDown {
    std::tm local{};
    std::tm utc{};
};

BrokenDown brokenDown(std::time_t seconds) {
    BrokenDown parts;
#ifdef _WIN32
    // The Windows functions take the result first and the time second, the reverse of the POSIX
    // ones below. Both kinds fill the caller's struct instead of a shared static one.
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
    // At a new year the day of the year jumps back to 0, so the year decides instead. Local
    // January 1 07:00 against UTC December 31 23:00 gives 1440 - 960 = 480 minutes, or +08:00.
    if (local.tm_year != utc.tm_year) {
        days = local.tm_year > utc.tm_year ? 1 : -1;
    }
    return days * 1440 + (local.tm_hour - utc.tm_hour) * 60L + (local.tm_min - utc.tm_min);
}

// "+08:00", "-03:30".
std::string offsetText(long minutes) {
    // The sign is written separately, so division and remainder work on a positive number: -210
    // becomes 210, then "-03:30". An offset of -30 keeps its sign although its hours are 0.
    const long shown = minutes < 0 ? -minutes : minutes;
    char text[48];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", minutes < 0 ? '-' : '+', shown / 60, shown % 60);
    return text;
}

} // namespace

std::string isoLocalTime(std::chrono::system_clock::time_point when) {
    return localTimeText(when, TimeStyle::Iso);
}

std::string localTimeText(std::chrono::system_clock::time_point when, TimeStyle style) {
    const auto since = when.time_since_epoch();
    // Floor, not a cast, keeps the milliseconds from going negative before 1970: -0.25 s becomes
    // second -1 and 750 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    const auto parts = brokenDown(static_cast<std::time_t>(seconds.count()));
    char text[96];
    const int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d.%03d", parts.local.tm_year + 1900,
                      parts.local.tm_mon + 1, parts.local.tm_mday, style == TimeStyle::Iso ? 'T' : ' ',
                      parts.local.tm_hour, parts.local.tm_min, parts.local.tm_sec, static_cast<int>(millis));
    std::string result(text, static_cast<std::size_t>(length));
    if (style == TimeStyle::Iso) {
        result += offsetText(offsetMinutes(parts.local, parts.utc));
    }
    return result;
}

std::string utcOffsetName(std::chrono::system_clock::time_point when) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch());
    const auto parts = brokenDown(static_cast<std::time_t>(seconds.count()));
    return "UTC" + offsetText(offsetMinutes(parts.local, parts.utc));
}

std::string localSpanText(std::chrono::system_clock::time_point from,
                          std::chrono::system_clock::time_point to) {
    const auto local = [](std::chrono::system_clock::time_point when) {
        const auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch());
        return brokenDown(static_cast<std::time_t>(seconds.count())).local;
    };
    const std::tm first = local(from);
    const std::tm last = local(to);
    // The year is compared too, since the same day number comes back every year.
    const bool sameDay = first.tm_year == last.tm_year && first.tm_yday == last.tm_yday;
    char text[128];
    // The three escaped bytes are the en dash in UTF-8.
    const int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d \xE2\x80\x93 ", first.tm_year + 1900,
                      first.tm_mon + 1, first.tm_mday, first.tm_hour, first.tm_min, first.tm_sec);
    std::string result(text, static_cast<std::size_t>(length));
    // The buffer can be reused from here on, because `result` holds its own copy of the start.
    if (!sameDay) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d ", last.tm_year + 1900, last.tm_mon + 1,
                      last.tm_mday);
        result += text;
    }
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", last.tm_hour, last.tm_min, last.tm_sec);
    return result + text;
}

} // namespace tarnovel::live
