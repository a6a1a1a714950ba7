// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A workbook cell's number format, as far as it changes what the cell shows:
// dates, times and percentages. Every other format shows the number as
// General does, so that a table's addresses read as they were typed.
namespace tarnovel::tag_table {

// One piece of a date or time format.
struct DatePart {
    enum class Kind {
        Literal,        // text: quoted, escaped, or a separator
        Year,           // digits: 2 for yy, 4 for yyyy
        Month,          // digits: 1 or 2
        MonthName,      // digits: 3 Jan, 4 January, 5 J
        Day,            // digits: 1 or 2
        Weekday,        // digits: 3 Mon, 4 Monday
        ChineseWeekday, // digits: 3 一, 4 星期一 (aaa, aaaa)
        Hour,           // digits: 1 or 2
        Minute,         // digits: 1 or 2
        Second,         // digits: 1 or 2
        Fraction,       // digits: tenths, hundredths or thousandths of a second
        ElapsedHours,   // [h]: hours from day 0 on; digits as the brackets hold h
        ElapsedMinutes, // [m]
        ElapsedSeconds, // [s]
        AmPm,           // text: "AM/PM", "am/pm", "A/P", "a/p" or "上午/下午", as written
    };
    Kind kind = Kind::Literal;
    int digits = 0;
    std::string text;
    bool operator==(const DatePart &) const = default;
};

struct NumberFormat {
    enum class Kind {
        General,  // the number as General shows it: also 0.00, #,##0, @ and the like
        Percent,  // a hundred times the number, with `decimals` digits and a %
        DateTime, // a date or time from the serial number, by `parts`
    };
    Kind kind = Kind::General;
    int decimals = 0;
    std::vector<DatePart> parts;
    bool operator==(const NumberFormat &) const = default;
};

// A format by its code, as a workbook's styles hold it: the first section,
// for positive numbers, decides.
NumberFormat parseNumberFormat(std::string_view code);

// The format behind one of Excel's built-in ids, which workbooks leave
// unwritten. Dates are shown as Excel on Chinese Windows shows them.
NumberFormat builtInNumberFormat(std::uint32_t id);

// What a cell shows for `number` in `format`, or nothing when it shows the
// number as General does: a General format, or a date outside Excel's years
// 1900 to 9999 (which Excel shows as ####). Serial numbers count days from
// 1900, with Excel's 29 February 1900, or from 1904 for `date1904`.
std::optional<std::string> showNumber(double number, const NumberFormat &format, bool date1904);

} // namespace tarnovel::tag_table
