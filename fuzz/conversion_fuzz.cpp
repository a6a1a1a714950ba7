// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes, split at the first newline into the address and start
// address texts, through every window's rows and the number rules. Aborts on
// any broken invariant; the sanitizers catch undefined behaviour.
#include "conversion/number_rules.h"
#include "conversion/window_rows.h"
#include "fuzz/require.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace tarnovel;

// Row 1 as the window counts it: the typed address at one decimal.
std::string firstRow(std::string_view input) {
    // The dereference needs an input that parseSingle accepts. Each call to firstRow comes after
    // windowRows has returned a table for the same text, so keep that order when adding a check.
    const Tenths shown = tenthsOf(*parseSingle(input));
    return std::to_string(shown.whole) + "." + std::to_string(shown.tenth);
}

// Stricter than isNumberText for texts the window shows: neither ".5" nor "5." passes, so a point
// has a character on both sides and bitOf can read the one after it.
bool isDisplayNumber(std::string_view text) {
    return isNumberText(text) && text.front() != '.' && text.back() != '.';
}

// The whole part of a number text; ".5" has none.
long long wholePart(std::string_view text) {
    // Without a point, find gives npos and substr takes the whole text, so "10" and "10.3" both
    // give 10.
    const auto digits = text.substr(0, text.find('.'));
    return digits.empty() ? 0 : std::stoll(std::string(digits));
}

// The start address counts by the digits before its point.
long long startOf(std::string_view text) {
    return wholePart(text);
}

int bitOf(std::string_view text) {
    // Reads only the first digit after the point: "3.5" gives 5, and a text without a point counts
    // as bit 0.
    const auto point = text.find('.');
    return point == std::string_view::npos ? 0 : text[point + 1] - '0';
}

// Rows 2 to 8: each the bit after the row above, shown with one decimal;
// row 1 counts the typed address at one decimal, as its Modbus number shows.
void checkBitStepping(const WindowTable &table, std::string_view input) {
    // The table's own row 1 has an empty PLC text, so the typed address has to stand in as the row
    // above row 2.
    const std::string first = firstRow(input);
    for (std::size_t r = 1; r < kRowCount; ++r) {
        const auto &plc = table[r].plc;
        // The size test comes first, or size() - 2 would wrap on a short text. A byte ends at bit
        // 7, so 8 or 9 is refused here.
        require(plc.size() >= 3 && plc[plc.size() - 2] == '.' && plc.back() <= '7', "row shows byte.bit",
                input);
        const std::string &above = r == 1 ? first : table[r - 1].plc;
        // Both addresses become plain bit numbers, so a step across a byte still counts as one:
        // 3.7 is 31 and 4.0 is 32. Row 1 may carry a decimal above 7: 5.9 counts as 49, so row 2
        // must be 6.2, which is 50.
        const long long step = (wholePart(plc) * 8 + bitOf(plc)) - (wholePart(above) * 8 + bitOf(above));
        require(step == 1, "rows are consecutive bits", input);
    }
}

// An outcome without a table passes, since refusing a text breaks no rule.
void checkTable(const WindowOutcome &outcome, std::string_view input) {
    if (!outcome.isTable()) {
        return;
    }
    const auto &table = outcome.table();
    require(table[0].plc.empty(), "row 1 leaves the input field alone", input);
    for (std::size_t r = 0; r < kRowCount; ++r) {
        const auto &row = table[r];
        require(isDisplayNumber(row.modbus), "Modbus text is digits with at most one point", input);
        // Row 1 is exempt because its PLC text has just been required to be empty.
        require(r == 0 || isDisplayNumber(row.plc), "PLC text is digits with at most one point", input);
    }
}

WindowOutcome generateChecked(AreaKind kind, std::string_view text, std::string_view startText,
                              std::string_view input) {
    // Each window's rows come through here first, so the later checks can hand the texts to stoll
    // and bitOf knowing their form. `input` serves only the failure message.
    auto outcome = windowRows(kind, text, startText);
    checkTable(outcome, input);
    return outcome;
}

void checkBitRows(AreaKind kind, std::string_view field) {
    const auto outcome = generateChecked(kind, field, {}, field);
    if (!outcome.isTable()) {
        return;
    }
    // The window gets the field with its blanks, while the checks parse the text without them.
    const std::string_view input = trimBlanks(field);
    checkBitStepping(outcome.table(), input);
    const long long offset = kind == AreaKind::IBit ? 10000 : 0;
    const std::string shown = firstRow(input);
    for (std::size_t r = 0; r < kRowCount; ++r) {
        const auto &row = outcome.table()[r];
        const std::string &plc = r == 0 ? shown : row.plc;
        // Modbus numbers count from 1, and discrete inputs carry the offset 10000: I 2.3 gives
        // 10000 + 16 + 3 + 1 = 10020, while Q 0.0 gives 1.
        require(std::stoll(row.modbus) == offset + 8 * wholePart(plc) + bitOf(plc) + 1,
                "Modbus number belongs to the row's address", input);
    }
}

void checkWordRows(std::string_view vField, std::string_view startField, std::string_view input) {
    const auto outcome = generateChecked(AreaKind::VWord, vField, startField, input);
    if (!outcome.isTable()) {
        return;
    }
    const long long start = startOf(trimBlanks(startField));
    // Starts at the second row, because row 1 has no PLC text and stoll throws on an empty one.
    // The `r == 1` test below keeps stoll off that same text.
    for (std::size_t r = 1; r < kRowCount; ++r) {
        const auto &row = outcome.table()[r];
        const auto &above = outcome.table()[r - 1];
        const long long word = std::stoll(row.plc);
        require(r == 1 || word == std::stoll(above.plc) + 2, "words step by two", input);
        require((word - start) % 2 == 0, "words keep the start's parity", input);
        // The parity check above makes this division exact, below the start too. With start 100,
        // word 104 belongs to register 40003.
        require(std::stoll(row.modbus) == 40001 + (word - start) / 2, "register of the word", input);
    }
}

void checkVBitRows(std::string_view vField, std::string_view startField, std::string_view input) {
    const auto outcome = generateChecked(AreaKind::VBit, vField, startField, input);
    if (!outcome.isTable()) {
        return;
    }
    const std::string_view vText = trimBlanks(vField);
    const std::string_view startText = trimBlanks(startField);
    checkBitStepping(outcome.table(), vText);
    const long long start = startOf(startText);
    const std::string shown = firstRow(vText);
    for (std::size_t r = 0; r < kRowCount; ++r) {
        const auto &row = outcome.table()[r];
        const std::string &plc = r == 0 ? shown : row.plc;
        const long long distance = wholePart(plc) - start;
        // Division in C++ truncates toward zero, so a negative distance is rounded down by hand:
        // -1 and -2 both give -1, and -3 gives -2. A plain -1 / 2 would give 0, the start's own
        // register.
        const long long floorHalf = distance >= 0 ? distance / 2 : -((-distance + 1) / 2);
        // The byte at an even distance is the register's high byte, bits 8 to 15. With start 0, V
        // 2.5 is 40002.13 and V 3.5 is 40002.05.
        const int bit = bitOf(plc) + (distance % 2 == 0 ? 8 : 0);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld.%02d", 40001 + floorHalf, bit);
        require(row.modbus == expected, "register and bit of the V bit", input);
    }
}

void checkNumberRules(std::string_view text) {
    const auto single = parseSingle(text);
    if (!isNumberText(text)) {
        // The rule runs one way only: a number text may still be refused by parseSingle, which is
        // why the checks below depend on `single`.
        require(!single && !readWholeNumber(text), "only number texts parse", text);
        return;
    }
    if (single) {
        const int fraction = fractionTenths(*single);
        // A fraction may round up to a full 1.0, hence 10 is allowed here, but the tenth from
        // tenthsOf must stay a single digit because firstRow prints it after the point.
        require(fraction >= 0 && fraction <= 10, "a fraction rounds to 0.0 to 1.0", text);
        require(tenthsOf(*single).tenth <= 9, "one decimal digit", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto newline = input.find('\n');
    // Without a newline the first text is the whole input and the second is empty. Later newlines
    // stay in the second text.
    const std::string_view first = input.substr(0, newline);
    const std::string_view second =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    checkNumberRules(first);
    // The windows hand over the fields as they stand, and so does this.
    checkBitRows(AreaKind::IBit, first);
    checkBitRows(AreaKind::QBit, first);
    checkWordRows(first, second, input);
    checkVBitRows(first, second, input);
    return 0;
}
