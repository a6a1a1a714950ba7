// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tarnovel::tag_table {
namespace {

using Part = DatePart::Kind;

// Bytes outside A to Z come back unchanged, whatever the locale, so the bytes of multi-byte UTF-8
// characters can pass through the comparisons here untouched.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(start[i]))
            return false;
    return true;
}

// The bytes of the UTF-8 character that starts at `at`.
std::size_t characterSize(std::string_view text, std::size_t at) {
    // Reached when a backslash, '_' or '*' is the last byte of a format code. The callers then add
    // 0 and step over the mark alone.
    if (at >= text.size())
        return 0;
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length: 0xE5, which starts a Chinese character such as 年, gives 3.
    // ASCII and stray continuation bytes count as 1, so a caller moves forward even through
    // malformed text.
    const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A character cut off by the end of the text is clipped to the bytes that are left.
    return std::min(size, text.size() - at);
}

// How many times the letter at `at` repeats, in either case.
std::size_t runOf(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && lowerAscii(text[end]) == lowerAscii(text[at]))
        ++end;
    return end - at;
}

// The first section, which Excel uses for positive numbers: up to a ';'
// that is not quoted, escaped or in brackets.
std::string_view firstSection(std::string_view code) {
    bool quoted = false;
    bool bracket = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        // The quoted state is tested before the bracket state, so a '[' inside quotes is plain
        // text, and a quote inside brackets does not open a string.
        if (quoted) {
            quoted = c != '"';
        } else if (bracket) {
            bracket = c != ']';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            bracket = true;
        } else if (c == '\\') {
            // Skipping one byte is enough even before a multi-byte character, because its later
            // bytes can never equal the ASCII marks tested here. In 0\;0;-0 the first ';' is
            // passed over and the section is 0\;0.
            ++i;
        } else if (c == ';') {
            return code.substr(0, i);
        }
    }
    return code;
}

// Collects the pieces of a format code in order while parseNumberFormat scans it. Literal text
// leaves `date` false and a call to add sets it, so `date` tells whether the code has any date or
// time field at all.
class Parts {
  public:
    std::vector<DatePart> parts;
    bool date = false;

    void literal(std::string_view text) {
        if (text.empty())
            return;
        // Neighbouring literals are merged, since the parser hands over unquoted text one
        // character at a time.
        if (!parts.empty() && parts.back().kind == Part::Literal)
            parts.back().text += text;
        else
            parts.push_back({Part::Literal, 0, std::string(text)});
    }
    void add(Part kind, std::size_t digits, std::string text = {}) {
        parts.push_back({kind, static_cast<int>(digits), std::move(text)});
        date = true;
    }
    // The last part that is not literal text, or none.
    const DatePart *lastField() const {
        // The pointer goes into `parts`, so it holds only until the next part is added.
        for (auto part = parts.rbegin(); part != parts.rend(); ++part)
            if (part->kind != Part::Literal)
                return &*part;
        return nullptr;
    }

    // m and mm are minutes right after an hour or right before a second,
    // literal text between them aside; months elsewhere.
    void settleMinutes() {
        // Needs the complete list, because the field after an m decides as much as the one before
        // it. In yyyy/m/d h:mm the first m stands between a year and a day and stays a month; the
        // second follows an hour and becomes minutes.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].kind != Part::Month)
                continue;
            const DatePart *before = nullptr;
            // The index is tested before it is lowered, so the search ends at the first part
            // without using a wrapped unsigned value, and `before` stays null when no field comes
            // earlier.
            for (std::size_t k = i; k-- > 0 && !before;)
                if (parts[k].kind != Part::Literal)
                    before = &parts[k];
            const DatePart *after = nullptr;
            for (std::size_t k = i + 1; k < parts.size() && !after; ++k)
                if (parts[k].kind != Part::Literal)
                    after = &parts[k];
            if ((before && (before->kind == Part::Hour || before->kind == Part::ElapsedHours)) ||
                (after && (after->kind == Part::Second || after->kind == Part::ElapsedSeconds)))
                parts[i].kind = Part::Minute;
        }
    }
};

} // namespace

// Reads the code from left to right, one token per turn. Each branch moves `i` past what it used,
// and the order of the branches matters: longer tokens have to be tried before the general case
// that would take their first letter. Month or minute, and the kind of the whole format, are
// settled after the scan.
NumberFormat parseNumberFormat(std::string_view code) {
    code = firstSection(code);
    Parts parts;
    bool percent = false;
    bool scientific = false;
    bool afterPoint = false;
    int decimals = 0;
    for (std::size_t i = 0; i < code.size();) {
        const char c = code[i];
        const char lower = lowerAscii(c);
        const auto rest = code.substr(i);
        if (c == '"') {
            auto end = code.find('"', i + 1);
            // An unclosed quote takes the rest of the section as text. `i` then ends one past the
            // size, which stops the loop.
            if (end == std::string_view::npos)
                end = code.size();
            parts.literal(code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\') {
            const auto size = characterSize(code, i + 1);
            parts.literal(code.substr(i + 1, size));
            i += 1 + size;
        } else if (c == '_') {
            parts.literal(" "); // room as wide as the next character
            i += 1 + characterSize(code, i + 1);
        } else if (c == '*') {
            i += 1 + characterSize(code, i + 1); // a fill: the cell's width, not its text
        } else if (c == '[') {
            auto end = code.find(']', i);
            if (end == std::string_view::npos)
                end = code.size();
            const auto inner = code.substr(i + 1, end - i - 1);
            i = end + 1;
            // The brackets must hold one letter repeated and nothing else, so [hh] is elapsed
            // hours with at least two digits, while a colour such as [Red] falls through and adds
            // nothing.
            if (!inner.empty() && runOf(inner, 0) == inner.size() &&
                (lowerAscii(inner[0]) == 'h' || lowerAscii(inner[0]) == 'm' || lowerAscii(inner[0]) == 's')) {
                const char unit = lowerAscii(inner[0]);
                parts.add(unit == 'h'   ? Part::ElapsedHours
                          : unit == 'm' ? Part::ElapsedMinutes
                                        : Part::ElapsedSeconds,
                          inner.size());
            } else if (inner.starts_with('$')) {
                // [$¥-804]: a currency's sign, then its locale; [$-804] is a locale alone.
                parts.literal(inner.substr(
                    1, inner.find('-') == std::string_view::npos ? inner.size() - 1 : inner.find('-') - 1));
            }
            // Colours, conditions and the like change no text.
        } else if (startsWithNoCase(rest, "general")) {
            // The word is skipped whole; otherwise its e would be read as a year and turn the
            // format into a date.
            i += 7;
        } else if (lower == 'e' && rest.size() > 1 && (rest[1] == '+' || rest[1] == '-')) {
            // An e followed by a sign is an exponent, as in 0.00E+00, and has to be caught before
            // the next branch takes the e for a year. The flag later rules out both the date and
            // the percent kind.
            scientific = true;
            i += 2;
        } else if (lower == 'y' || lower == 'e') {
            const auto run = runOf(code, i);
            // y and yy give two digits; yyy and longer, or any run of e, give four.
            parts.add(Part::Year, lower == 'e' || run > 2 ? 4 : 2);
            i += run;
        } else if (lower == 'm') {
            const auto run = runOf(code, i);
            // Three letters give the short name, four the full name and five the first letter.
            // Longer runs are capped at five, yet `i` moves past the whole run. Named months are
            // never turned into minutes.
            if (run >= 3)
                parts.add(Part::MonthName, std::min<std::size_t>(run, 5));
            else
                parts.add(Part::Month, run);
            i += run;
        } else if (lower == 'd') {
            const auto run = runOf(code, i);
            // d and dd are the day of the month, ddd the short weekday and dddd or longer the full
            // one.
            parts.add(run >= 3 ? Part::Weekday : Part::Day, std::min<std::size_t>(run, 4));
            i += run;
        } else if (lower == 'h') {
            const auto run = runOf(code, i);
            parts.add(Part::Hour, std::min<std::size_t>(run, 2));
            i += run;
        } else if (lower == 's') {
            const auto run = runOf(code, i);
            parts.add(Part::Second, std::min<std::size_t>(run, 2));
            i += run;
        } else if (startsWithNoCase(rest, "am/pm") || startsWithNoCase(rest, "a/p")) {
            // The marker is kept as written, so its case survives into the output. Taking it whole
            // also keeps the M of AM from being read as a month.
            const std::size_t size = startsWithNoCase(rest, "am/pm") ? 5 : 3;
            parts.add(Part::AmPm, 0, std::string(rest.substr(0, size)));
            i += size;
        } else if (rest.starts_with("上午/下午")) {
            // The size is in bytes, as is `i`: four characters of three bytes and a slash make 13.
            const auto size = std::string_view("上午/下午").size();
            parts.add(Part::AmPm, 0, std::string(rest.substr(0, size)));
            i += size;
        } else if (lower == 'a' && runOf(code, i) >= 3) {
            // aaa shows the weekday's character alone and aaaa puts 星期 before it. One or two
            // letters do not reach this branch and stay literal text.
            const auto run = runOf(code, i);
            parts.add(Part::ChineseWeekday, std::min<std::size_t>(run, 4));
            i += run;
        } else if (c == '.' && parts.lastField() &&
                   (parts.lastField()->kind == Part::Second ||
                    parts.lastField()->kind == Part::ElapsedSeconds) &&
                   rest.size() > 1 && rest[1] == '0') {
            // A point counts as fractions of a second when the last field is seconds and a 0
            // follows. Digits beyond the third are consumed but not shown, so ss.0000 shows
            // milliseconds.
            const auto run = runOf(code, i + 1);
            parts.add(Part::Fraction, std::min<std::size_t>(run, 3));
            i += 1 + run;
        } else {
            // Percent formats use just the flag and the count of places after the point: 0.00%
            // gives 2. The characters also go into `parts`, which matter if the code proves to be
            // a date.
            if (c == '%')
                percent = true;
            else if (c == '.')
                afterPoint = true;
            else if (afterPoint && (c == '0' || c == '#' || c == '?'))
                ++decimals;
            const auto size = characterSize(code, i);
            parts.literal(code.substr(i, size));
            i += size;
        }
    }
    NumberFormat format;
    // A date field outweighs a percent sign. Codes with neither, such as 0.00, and those with an
    // exponent leave the format at its defaults.
    if (parts.date && !scientific) {
        parts.settleMinutes();
        format.kind = NumberFormat::Kind::DateTime;
        format.parts = std::move(parts.parts);
    } else if (percent && !scientific) {
        format.kind = NumberFormat::Kind::Percent;
        format.decimals = decimals;
    }
    return format;
}

// Built-in ids are turned into codes and parsed like custom ones, so both follow the same rules
// for minutes, names and fractions.
NumberFormat builtInNumberFormat(std::uint32_t id) {
    // Ids 14 and 22 follow the system's short date, here Chinese Windows';
    // the Chinese ids 27 to 36 and 50 to 58 as Excel in Chinese writes them.
    // Ids not listed (currencies, fractions, exponents, text) show as General.
    constexpr std::string_view kYearMonth = R"(yyyy"年"m"月")";
    constexpr std::string_view kMonthDay = R"(m"月"d"日")";
    // The marker stands before the hour here, which works because dateTimeText looks for one among
    // all parts before it writes any.
    constexpr std::string_view kChineseTime = R"(上午/下午h"时"mm"分")";
    constexpr std::string_view kChineseSeconds = R"(上午/下午h"时"mm"分"ss"秒")";
    switch (id) {
    case 9:
        return parseNumberFormat("0%");
    case 10:
        return parseNumberFormat("0.00%");
    case 14:
        return parseNumberFormat("yyyy/m/d");
    case 15:
        return parseNumberFormat("d-mmm-yy");
    case 16:
        return parseNumberFormat("d-mmm");
    case 17:
        return parseNumberFormat("mmm-yy");
    case 18:
        return parseNumberFormat("h:mm AM/PM");
    case 19:
        return parseNumberFormat("h:mm:ss AM/PM");
    case 20:
        return parseNumberFormat("h:mm");
    case 21:
        return parseNumberFormat("h:mm:ss");
    case 22:
        return parseNumberFormat("yyyy/m/d h:mm");
    case 27:
    case 36:
    case 50:
    case 52:
    case 57:
        return parseNumberFormat(kYearMonth);
    case 28:
    case 29:
    case 51:
    case 53:
    case 54:
    case 58:
        return parseNumberFormat(kMonthDay);
    case 30:
        return parseNumberFormat("m-d-yy");
    case 31:
        return parseNumberFormat(R"(yyyy"年"m"月"d"日")");
    case 32:
        return parseNumberFormat(R"(h"时"mm"分")");
    case 33:
        return parseNumberFormat(R"(h"时"mm"分"ss"秒")");
    case 34:
    case 55:
        return parseNumberFormat(kChineseTime);
    case 35:
    case 56:
        return parseNumberFormat(kChineseSeconds);
    case 45:
        // No hour comes first, but the seconds that follow make mm minutes.
        return parseNumberFormat("mm:ss");
    case 46:
        return parseNumberFormat("[h]:mm:ss");
    case 47:
        return parseNumberFormat("mm:ss.0");
    default:
        return {};
    }
}

namespace {

// `month` has to stay within 1 to 12, since it indexes kMonths; `day` may be 0, for serial 0.
struct CivilDate {
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
};

// Days from 1970-01-01 to a date, and back, in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, so that a leap day falls at the end of the year and shifts no
    // later month. January and February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Integer division cuts toward zero; taking 399 off a negative year makes it round down, which
    // keeps `yearOfEra` within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 gives the days before month m: 0 for March, 31 for
    // April, 337 for February.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const auto dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and
    // 1970-01-01. That date itself gives 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = days - era * 146097;
    // Leap days are taken out before dividing by 365. On an era's last day, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too many.
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of daysFromCivil: day 306 gives 1532 / 153 = 10, which is January,
    // and the day of the month comes out as 1.
    const auto shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// A day's serial number as its date. Excel takes 1900 for a leap year, as
// Lotus 1-2-3 did: serial 60 is 29 February 1900, and days before it are
// counted from 31 December 1899; serial 0 is shown as 0 January 1900.
CivilDate dateOf(std::int64_t serial, bool date1904) {
    if (date1904)
        return civilFromDays(daysFromCivil(1904, 1, 1) + serial);
    if (serial == 0)
        return {1900, 1, 0};
    if (serial == 60)
        return {1900, 2, 29};
    // The two starting days close the gap left by serial 60: 59 is 28 February 1900 and 61 is 1
    // March 1900.
    return civilFromDays(daysFromCivil(1899, 12, serial < 60 ? 31 : 30) + serial);
}

// `digits` is a least width, not a limit: 5 with two digits gives 05, while 125 elapsed hours stay
// 125.
void appendDigits(std::string &text, std::int64_t value, int digits) {
    std::array<char, 24> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    const auto size = static_cast<int>(end - buffer.data());
    text.append(static_cast<std::size_t>(std::max(0, digits - size)), '0');
    text.append(buffer.data(), end);
}

constexpr std::array<std::string_view, 12> kMonths{"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};
// Sunday comes first in both weekday tables, to match the index dateTimeText works out.
constexpr std::array<std::string_view, 7> kWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> kChineseWeekdays{"日", "一", "二", "三", "四", "五", "六"};

// Excel's last day, 31 December 9999.
constexpr double kLastSerial1900 = 2958465;
// The same day as above: serials in the 1904 system are 1462 lower.
constexpr double kLastSerial1904 = 2957003;

// Expects a finite number from 0 to the last day's end, which showNumber checks. One pass over the
// parts finds the finest unit and the 12-hour clock, and a second writes the text.
std::string dateTimeText(double number, const std::vector<DatePart> &parts, bool date1904) {
    // Excel rounds to the finest unit shown, a second unless the format
    // shows its fractions; coarser fields are cut from that, not rounded.
    int fraction = 0;
    bool twelveHours = false;
    for (const auto &part : parts) {
        if (part.kind == Part::Fraction)
            fraction = std::max(fraction, part.digits);
        twelveHours = twelveHours || part.kind == Part::AmPm;
    }
    const std::int64_t perSecond = fraction == 3 ? 1000 : fraction == 2 ? 100 : fraction == 1 ? 10 : 1;
    const std::int64_t perDay = 86400 * perSecond;
    // Rounding the whole number once, before it is split, lets a carry run through all fields:
    // 0.999999 is 86399.91 seconds, rounds to 86400 and shows as midnight of the next day, never
    // as 60 seconds.
    const auto units = static_cast<std::int64_t>(std::llround(number * static_cast<double>(perDay)));
    const std::int64_t serial = units / perDay;
    const std::int64_t inDay = units % perDay;
    const std::int64_t seconds = inDay / perSecond;
    const int hour = static_cast<int>(seconds / 3600);
    const CivilDate date = dateOf(serial, date1904);
    // Taken from the serial, not the calendar date, so 29 February 1900 has a weekday too. Serial
    // 61 gives 67 % 7 = 4, Thursday; in the 1904 system serial 0 gives 5, Friday.
    const auto weekday = static_cast<std::size_t>((serial + (date1904 ? 5 : 6)) % 7);

    std::string text;
    for (const auto &part : parts) {
        switch (part.kind) {
        case Part::Literal:
            text += part.text;
            break;
        case Part::Year:
            appendDigits(text, part.digits == 2 ? date.year % 100 : date.year, part.digits);
            break;
        case Part::Month:
            appendDigits(text, date.month, part.digits);
            break;
        case Part::MonthName: {
            const auto name = kMonths.at(static_cast<std::size_t>(date.month - 1));
            text += part.digits == 5 ? name.substr(0, 1) : part.digits == 3 ? name.substr(0, 3) : name;
            break;
        }
        case Part::Day:
            appendDigits(text, date.day, part.digits);
            break;
        case Part::Weekday:
            text += part.digits == 3 ? kWeekdays.at(weekday).substr(0, 3) : kWeekdays.at(weekday);
            break;
        case Part::ChineseWeekday:
            text += part.digits == 4 ? "星期" : "";
            text += kChineseWeekdays.at(weekday);
            break;
        case Part::Hour:
            // Hours 0 and 12 both show as 12 on the 12-hour clock, and 13 as 1.
            appendDigits(text, twelveHours ? (hour % 12 == 0 ? 12 : hour % 12) : hour, part.digits);
            break;
        case Part::Minute:
            appendDigits(text, seconds / 60 % 60, part.digits);
            break;
        case Part::Second:
            appendDigits(text, seconds % 60, part.digits);
            break;
        case Part::Fraction: {
            // The fraction in the format's own digits, from the rounded units.
            std::int64_t value = inDay % perSecond;
            // A format may show fractions of different widths. With three digits as the finest,
            // 256 is cut to 25 for a two-digit field.
            for (int digits = fraction; digits > part.digits; --digits)
                value /= 10;
            text += '.';
            appendDigits(text, value, part.digits);
            break;
        }
        case Part::ElapsedHours:
            // Elapsed fields count from `units`, which still holds the whole days: 1.5 shows as 36
            // hours, where the plain hour field shows 12.
            appendDigits(text, units / perSecond / 3600, part.digits);
            break;
        case Part::ElapsedMinutes:
            appendDigits(text, units / perSecond / 60, part.digits);
            break;
        case Part::ElapsedSeconds:
            appendDigits(text, units / perSecond, part.digits);
            break;
        case Part::AmPm: {
            // The 24-hour value picks the side of the slash, so 0.75, hour 18, takes the second.
            const auto slash = part.text.find('/');
            text += hour < 12 ? part.text.substr(0, slash) : part.text.substr(slash + 1);
            break;
        }
        }
    }
    return text;
}

std::string percentText(double number, int decimals) {
    // Excel works to 15 significant digits and rounds halves away from zero.
    std::array<char, 400> buffer{}; // a double in full, and Excel's 30 decimals
    // Writing 15 digits and reading them back removes binary noise before the rounding. 1.005 *
    // 100 is held as 100.49999999999999; it becomes 100.5 and so shows as 101% with no decimals.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number * 100,
                                            std::chars_format::general, 15);
    double scaled = 0;
    std::from_chars(buffer.data(), end, scaled);
    decimals = std::min(decimals, 30);
    const double power = std::pow(10.0, decimals);
    double rounded = std::round(scaled * power) / power;
    // Negative zero compares equal to 0, so this drops its sign: -0.001 with no decimals rounds to
    // it.
    if (rounded == 0)
        rounded = 0; // no "-0%"
    const auto shown = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded,
                                     std::chars_format::fixed, decimals);
    if (shown.ec != std::errc())
        return "#NUM!";
    return std::string(buffer.data(), shown.ptr) + "%";
}

} // namespace

// An empty result means that the format gives no text of its own for the number, as for General or
// a date out of range.
std::optional<std::string> showNumber(double number, const NumberFormat &format, bool date1904) {
    // Has to come first, because llround has no defined result for infinity or NaN.
    if (!std::isfinite(number))
        return std::nullopt;
    switch (format.kind) {
    case NumberFormat::Kind::General:
        return std::nullopt;
    case NumberFormat::Kind::Percent:
        return percentText(number, format.decimals);
    case NumberFormat::Kind::DateTime:
        // Excel shows #### for a date before its first day or after its last.
        if (number < 0 || number >= (date1904 ? kLastSerial1904 : kLastSerial1900) + 1)
            return std::nullopt;
        // The day after the last is the limit, so times on the last day still count: 2958465.75 is
        // shown and 2958466 is not. With no negatives, the remainders and the weekday index in
        // dateTimeText stay in range.
        return dateTimeText(number, format.parts, date1904);
    }
    return std::nullopt;
}

} // namespace tarnovel::tag_table
