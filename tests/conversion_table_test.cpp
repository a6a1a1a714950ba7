// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/window_rows.h"

#include "tests/failure_ids.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tarnovel {
namespace {

// "plc/modbus" per row, blank separated; row 1 shows the input itself.
std::string describe(const WindowOutcome &outcome, const std::string &input) {
    // A refusal becomes text as well, so one string comparison covers both tables and messages,
    // and a case needs only one expected field.
    if (!outcome.isTable()) {
        return "failure: " + std::string(inputFailureId(outcome.failure()));
    }
    std::string text;
    for (int r = 0; r < kRowCount; ++r) {
        const auto &row = outcome.table()[r];
        // The first row takes the typed input in place of row.plc, so that field goes unchecked
        // there. No blank follows the last row, which keeps the expected strings free of a
        // trailing one.
        text += (r == 0 ? input : row.plc) + "/" + row.modbus + (r + 1 < kRowCount ? " " : "");
    }
    return text;
}

// Gives the short names used in failure output and test names. The switch has no default, so a
// compiler that warns about unhandled enumerators can point out a new kind here; the final return
// covers values outside the enumeration.
const char *kindName(AreaKind kind) {
    switch (kind) {
    case AreaKind::VBit:
        return "VBit";
    case AreaKind::VWord:
        return "VWord";
    case AreaKind::IBit:
        return "I";
    case AreaKind::QBit:
        return "Q";
    }
    return "";
}

struct TableCase {
    AreaKind kind;
    std::string input;
    std::string start;
    std::string expected;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// TableCase; without it a failing case would be shown as raw bytes. The expected text is left out
// because the failed comparison prints it anyway.
void PrintTo(const TableCase &c, std::ostream *out) {
    *out << kindName(c.kind) << " \"" << c.input << "\" start \"" << c.start << "\"";
}

// GoogleTest accepts only ASCII letters, digits and underscores in a parameter name and wants each
// name once per suite. The fifth bit case, I 12.3 with an empty start, has index 4 and becomes
// "I_12_3_start_4".
std::string caseName(const testing::TestParamInfo<TableCase> &info) {
    // Long pasted inputs are cut short; the index keeps the name unique.
    std::string name = std::string(kindName(info.param.kind)) + "_" + info.param.input.substr(0, 24) +
                       "_start" + info.param.start.substr(0, 12) + "_" + std::to_string(info.index);
    for (char &c : name) {
        // The cast is needed because std::isalnum is undefined for negative values, and where char
        // is signed the bytes \xE3\x80\x80 in one of the inputs are negative.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

// Carries no state of its own. It lets the three groups of cases below share one test body, and
// the group name in front of each keeps their test names apart.
class ConversionTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(ConversionTableTest, GivesTheExpectedRowsOrMessage) {
    const auto &c = GetParam();
    // The input is passed twice: once to be converted and once as the text of row 1. No state is
    // handed from case to case, so a case can be added, moved or run alone.
    EXPECT_EQ(describe(windowRows(c.kind, c.input, c.start), c.input), c.expected);
}

using K = AreaKind;
// Expected for a well-formed number that cannot be an address here: a bit that rounds to 8 or 9, a
// word with a nonzero fraction, or a word whose parity differs from that of the start.
const std::string kWrong = "failure: wrong-address";
// Expected for text that is no plain decimal number: a lone point, two points, a sign or an
// exponent.
const std::string kNotNumber = "failure: address-not-number";
// Expected for well-formed numbers too large to be counted, and also for addresses so far below
// the start that the reference would turn negative.
const std::string kOutOfRange = "failure: address-out-of-range";
const std::string kEmpty = "failure: empty-address";

INSTANTIATE_TEST_SUITE_P(
    BitAddresses, ConversionTableTest,
    testing::Values(
        TableCase{K::IBit, "0.0", "",
                  "0.0/10001 0.1/10002 0.2/10003 0.3/10004 0.4/10005 0.5/10006 0.6/10007 0.7/10008"},
        TableCase{K::QBit, "0.0", "",
                  "0.0/00001 0.1/00002 0.2/00003 0.3/00004 0.4/00005 0.5/00006 0.6/00007 0.7/00008"},
        TableCase{K::IBit, "0.7", "",
                  "0.7/10008 1.0/10009 1.1/10010 1.2/10011 1.3/10012 1.4/10013 1.5/10014 1.6/10015"},
        TableCase{K::QBit, "1.5", "",
                  "1.5/00014 1.6/00015 1.7/00016 2.0/00017 2.1/00018 2.2/00019 2.3/00020 2.4/00021"},
        TableCase{K::IBit, "12.3", "",
                  "12.3/10100 12.4/10101 12.5/10102 12.6/10103 12.7/10104 13.0/10105 13.1/10106 13.2/10107"},
        TableCase{K::IBit, "100", "",
                  "100/10801 100.1/10802 100.2/10803 100.3/10804 100.4/10805 100.5/10806 100.6/10807 "
                  "100.7/10808"},
        TableCase{K::QBit, "2000.0", "",
                  "2000.0/16001 2000.1/16002 2000.2/16003 2000.3/16004 2000.4/16005 2000.5/16006 "
                  "2000.6/16007 2000.7/16008"},
        TableCase{K::IBit, "0.74", "",
                  "0.74/10008 1.0/10009 1.1/10010 1.2/10011 1.3/10012 1.4/10013 1.5/10014 1.6/10015"},
        // Stepping from the unrounded 2.6 would put 3.0 at 10027.
        TableCase{K::IBit, "2.6", "",
                  "2.6/10023 2.7/10024 3.0/10025 3.1/10026 3.2/10027 3.3/10028 3.4/10029 3.5/10030"},
        // Stepping from the two-decimal 0.61 would give 0.9, bit 9.
        TableCase{K::IBit, "0.61", "",
                  "0.61/10007 0.7/10008 1.0/10009 1.1/10010 1.2/10011 1.3/10012 1.4/10013 1.5/10014"},
        TableCase{K::QBit, "7.6", "",
                  "7.6/00063 7.7/00064 8.0/00065 8.1/00066 8.2/00067 8.3/00068 8.4/00069 8.5/00070"},
        TableCase{K::IBit, "524286.7", "",
                  "524286.7/4204296 524287.0/4204297 524287.1/4204298 524287.2/4204299 524287.3/4204300 "
                  "524287.4/4204301 524287.5/4204302 524287.6/4204303"},
        TableCase{K::IBit, "", "", kEmpty}, TableCase{K::QBit, "", "", kEmpty},
        TableCase{K::IBit, "0.8", "", kWrong}, TableCase{K::IBit, "5.9", "", kWrong},
        TableCase{K::IBit, "0.75", "", kWrong}, TableCase{K::QBit, "0.96", "", kWrong},
        TableCase{K::IBit, ".", "", kNotNumber}, TableCase{K::IBit, "..", "", kNotNumber},
        TableCase{K::QBit, "1.2.3", "", kNotNumber},
        TableCase{K::IBit, " 12\xE3\x80\x80", "",
                  " 12\xE3\x80\x80/10097 12.1/10098 12.2/10099 12.3/10100 12.4/10101 12.5/10102 12.6/10103 "
                  "12.7/10104"},
        TableCase{K::IBit, "1e5", "", kNotNumber}, TableCase{K::IBit, "-1", "", kNotNumber},
        TableCase{K::IBit, std::string(60, '9'), "", kOutOfRange},
        TableCase{K::IBit, "524287", "", kOutOfRange}, TableCase{K::QBit, "4294967296", "", kOutOfRange}),
    caseName);

// The register is 40001 plus half the distance from the start: 200 with start 100 gives 40051, and
// 0 with start 2 falls below the base to 40000. A fraction in the word is accepted only when its
// digits are zeros, while a start simply loses its fraction. With both fields empty the address is
// reported first. The limits follow from floats holding every whole number only up to 16777216:
// that start is refused, and so is word 16777202, whose last row would be 16777216. Word 0 with
// start 100000 would give 40001 - 50000, a negative reference.
INSTANTIATE_TEST_SUITE_P(
    VWords, ConversionTableTest,
    testing::Values(
        TableCase{K::VWord, "100", "0",
                  "100/40051 102/40052 104/40053 106/40054 108/40055 110/40056 112/40057 114/40058"},
        TableCase{K::VWord, "0", "0", "0/40001 2/40002 4/40003 6/40004 8/40005 10/40006 12/40007 14/40008"},
        TableCase{K::VWord, "101", "1",
                  "101/40051 103/40052 105/40053 107/40054 109/40055 111/40056 113/40057 115/40058"},
        TableCase{K::VWord, "1", "1", "1/40001 3/40002 5/40003 7/40004 9/40005 11/40006 13/40007 15/40008"},
        TableCase{K::VWord, "5", "3", "5/40002 7/40003 9/40004 11/40005 13/40006 15/40007 17/40008 19/40009"},
        TableCase{K::VWord, "200", "100",
                  "200/40051 202/40052 204/40053 206/40054 208/40055 210/40056 212/40057 214/40058"},
        TableCase{K::VWord, "10238", "0",
                  "10238/45120 10240/45121 10242/45122 10244/45123 10246/45124 10248/45125 10250/45126 "
                  "10252/45127"},
        TableCase{K::VWord, "0", "2", "0/40000 2/40001 4/40002 6/40003 8/40004 10/40005 12/40006 14/40007"},
        TableCase{K::VWord, "100.0", "0",
                  "100.0/40051 102/40052 104/40053 106/40054 108/40055 110/40056 112/40057 114/40058"},
        // The start counts by its digits: rounding it as a double would make it 2, even.
        TableCase{K::VWord, "101", "1.99999999999999999999",
                  "101/40051 103/40052 105/40053 107/40054 109/40055 111/40056 113/40057 115/40058"},
        TableCase{K::VWord, "100", "1", kWrong}, TableCase{K::VWord, "101", "0", kWrong},
        // Rounded to a float this word is 9000001, odd, while its parity read as 9000000.
        TableCase{K::VWord, "9000000.50000000000020000008446740737091007", ".000091", kWrong},
        TableCase{K::VWord, "9000000.50000000000020000008446740737091007", "0", kWrong},
        TableCase{K::VWord, "9000000.000", "0",
                  "9000000.000/4540001 9000002/4540002 9000004/4540003 9000006/4540004 9000008/4540005 "
                  "9000010/4540006 9000012/4540007 9000014/4540008"},
        TableCase{K::VWord, "100.6", "1", kWrong}, TableCase{K::VWord, "100.4", "0", kWrong},
        TableCase{K::VWord, "", "", kEmpty}, TableCase{K::VWord, "", "0", kEmpty},
        TableCase{K::VWord, "100", "", "failure: empty-start"}, TableCase{K::VWord, "1.2.3", "0", kNotNumber},
        TableCase{K::VWord, "100", ".", "failure: start-not-number"},
        TableCase{K::VWord, "100", "16777216", "failure: start-out-of-range"},
        TableCase{K::VWord, "100", std::string(400, '9'), "failure: start-out-of-range"},
        TableCase{K::VWord, "4294967296", "0", kOutOfRange},
        TableCase{K::VWord, "16777202", "0", kOutOfRange}, TableCase{K::VWord, "0", "100000", kOutOfRange}),
    caseName);

// Two bytes share a register, counted from the start. The byte at an even distance holds bits 8 to
// 15 and the next one bits 0 to 7, so with start 0 address 100.0 is 40051.08 and 101.0 is
// 40051.00; with start 1 the roles of odd and even bytes swap. Address 182142.0 would need
// register 40001 + 91071 = 131072, where floats no longer keep two decimals, and is refused.
// Address 600000.0 with an equal start would be register 40001, so its refusal shows that the
// address itself is bounded too.
INSTANTIATE_TEST_SUITE_P(
    VBits, ConversionTableTest,
    testing::Values(
        TableCase{K::VBit, "100.0", "0",
                  "100.0/40051.08 100.1/40051.09 100.2/40051.10 100.3/40051.11 100.4/40051.12 "
                  "100.5/40051.13 100.6/40051.14 100.7/40051.15"},
        TableCase{K::VBit, "101.0", "0",
                  "101.0/40051.00 101.1/40051.01 101.2/40051.02 101.3/40051.03 101.4/40051.04 "
                  "101.5/40051.05 101.6/40051.06 101.7/40051.07"},
        TableCase{K::VBit, "0.5", "0",
                  "0.5/40001.13 0.6/40001.14 0.7/40001.15 1.0/40001.00 1.1/40001.01 1.2/40001.02 "
                  "1.3/40001.03 1.4/40001.04"},
        TableCase{K::VBit, "1.3", "0",
                  "1.3/40001.03 1.4/40001.04 1.5/40001.05 1.6/40001.06 1.7/40001.07 2.0/40002.08 "
                  "2.1/40002.09 2.2/40002.10"},
        TableCase{K::VBit, "1.0", "1",
                  "1.0/40001.08 1.1/40001.09 1.2/40001.10 1.3/40001.11 1.4/40001.12 1.5/40001.13 "
                  "1.6/40001.14 1.7/40001.15"},
        TableCase{K::VBit, "2.0", "1",
                  "2.0/40001.00 2.1/40001.01 2.2/40001.02 2.3/40001.03 2.4/40001.04 2.5/40001.05 "
                  "2.6/40001.06 2.7/40001.07"},
        TableCase{K::VBit, "3.7", "1",
                  "3.7/40002.15 4.0/40002.00 4.1/40002.01 4.2/40002.02 4.3/40002.03 4.4/40002.04 "
                  "4.5/40002.05 4.6/40002.06"},
        TableCase{K::VBit, "5.6", "3",
                  "5.6/40002.14 5.7/40002.15 6.0/40002.00 6.1/40002.01 6.2/40002.02 6.3/40002.03 "
                  "6.4/40002.04 6.5/40002.05"},
        TableCase{K::VBit, "100", "100",
                  "100/40001.08 100.1/40001.09 100.2/40001.10 100.3/40001.11 100.4/40001.12 "
                  "100.5/40001.13 100.6/40001.14 100.7/40001.15"},
        TableCase{K::VBit, "0.0", "1",
                  "0.0/40000.00 0.1/40000.01 0.2/40000.02 0.3/40000.03 0.4/40000.04 0.5/40000.05 "
                  "0.6/40000.06 0.7/40000.07"},
        // Stepping from the unrounded 2.6 would put 3.0 at 40002.18.
        TableCase{K::VBit, "2.6", "0",
                  "2.6/40002.14 2.7/40002.15 3.0/40002.00 3.1/40002.01 3.2/40002.02 3.3/40002.03 "
                  "3.4/40002.04 3.5/40002.05"},
        TableCase{K::VBit, "3.66", "0",
                  "3.66/40002.07 4.0/40003.08 4.1/40003.09 4.2/40003.10 4.3/40003.11 4.4/40003.12 "
                  "4.5/40003.13 4.6/40003.14"},
        // Counted as 42867.3, like the rows after it, not as bit 2 by float rounding.
        TableCase{K::VBit, "42867.25", "0",
                  "42867.25/61434.03 42867.4/61434.04 42867.5/61434.05 42867.6/61434.06 42867.7/61434.07 "
                  "42868.0/61435.08 42868.1/61435.09 42868.2/61435.10"},
        TableCase{K::VBit, "0.8", "0", kWrong}, TableCase{K::VBit, "0.75", "1", kWrong},
        TableCase{K::VBit, "", "", kEmpty}, TableCase{K::VBit, "1.0", "", "failure: empty-start"},
        TableCase{K::VBit, "1..0", "0", kNotNumber},
        TableCase{K::VBit, "1.0", "1,0", "failure: start-not-number"},
        TableCase{K::VBit, "182142.0", "0", kOutOfRange}, TableCase{K::VBit, "0.0", "100000", kOutOfRange},
        TableCase{K::VBit, "600000.0", "600000", kOutOfRange}),
    caseName);

} // namespace
} // namespace tarnovel
