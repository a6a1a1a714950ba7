// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes, split at the first newline into the address and start
// address texts, through every conversion and number rule. Aborts on any
// broken invariant; the sanitizers catch undefined behaviour.
#include "conversion/conversion.h"
#include "conversion/number_rules.h"
#include "fuzz/require.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace tarnovel;

bool isDisplayNumber(std::string_view text) {
    return isNumberText(text) && text.front() != '.' && text.back() != '.';
}

// The whole part of a number text; ".5" has none.
long long wholePart(std::string_view text) {
    const auto digits = text.substr(0, text.find('.'));
    return digits.empty() ? 0 : std::stoll(std::string(digits));
}

// The start address counts by the digits before its point.
long long startOf(std::string_view text) {
    return wholePart(text);
}

int bitOf(std::string_view text) {
    const auto point = text.find('.');
    return point == std::string_view::npos ? 0 : text[point + 1] - '0';
}

// Rows 2 to 8: each the next bit address after the row above, shown with one decimal.
void checkBitStepping(const ConversionTable &table, std::string_view input) {
    for (std::size_t r = 1; r < kRowCount; ++r) {
        const auto &plc = table[r].plc;
        require(plc.size() >= 3 && plc[plc.size() - 2] == '.' && plc.back() <= '7', "row shows byte.bit",
                input);
        // Row 1 counts at one decimal, as its Modbus number shows.
        const float previous =
            r == 1 ? *parseSingle(formatFixed(*parseSingle(input), "0.0")) : *parseSingle(table[r - 1].plc);
        require(plc == formatFixed(nextBitAddress(previous), "0.0"), "row steps from the row above", input);
        if (r > 1) {
            const auto &above = table[r - 1].plc;
            const long long step = (wholePart(plc) * 8 + bitOf(plc)) - (wholePart(above) * 8 + bitOf(above));
            require(step == 1, "rows 3 to 8 are consecutive bits", input);
        }
    }
}

void checkTable(const ConversionOutcome &outcome, std::string_view input) {
    if (!outcome.isTable()) {
        return;
    }
    const auto &table = outcome.table();
    require(table[0].plc.empty(), "row 1 leaves the input field alone", input);
    for (std::size_t r = 0; r < kRowCount; ++r) {
        const auto &row = table[r];
        require(isDisplayNumber(row.modbus), "Modbus text is digits with at most one point", input);
        require(r == 0 || isDisplayNumber(row.plc), "PLC text is digits with at most one point", input);
    }
}

// One Generate on a fresh state, checked, and the same again on a state that
// earlier Generates left behind: the outcome must not differ.
ConversionOutcome generateChecked(AreaKind kind, std::string_view text, std::string_view startText,
                                  std::string_view input) {
    AreaState fresh;
    AreaState used;
    used.plc.fill(123.4F);
    used.modbus.fill(-5.0F);
    used.bit.fill(15.0F);
    used.offset = 99999.0F;
    auto outcome = generateRows(kind, text, startText, fresh);
    checkTable(outcome, input);
    const auto again = generateRows(kind, text, startText, used);
    require(outcome.isTable() == again.isTable(), "same outcome whatever the state held", input);
    if (outcome.isTable()) {
        require(outcome.table() == again.table(), "same table whatever the state held", input);
    } else {
        require(outcome.failure() == again.failure(), "same failure whatever the state held", input);
    }
    return outcome;
}

void checkBitRows(AreaKind kind, std::string_view field) {
    const auto outcome = generateChecked(kind, field, {}, field);
    if (!outcome.isTable()) {
        return;
    }
    const std::string_view input = trimBlanks(field);
    checkBitStepping(outcome.table(), input);
    const long long offset = kind == AreaKind::IBit ? 10000 : 0;
    const std::string shown = formatFixed(*parseSingle(input), "0.0");
    for (std::size_t r = 0; r < kRowCount; ++r) {
        const auto &row = outcome.table()[r];
        const std::string &plc = r == 0 ? shown : row.plc;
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
    for (std::size_t r = 1; r < kRowCount; ++r) {
        const auto &row = outcome.table()[r];
        const auto &above = outcome.table()[r - 1];
        const long long word = std::stoll(row.plc);
        require(r == 1 || word == std::stoll(above.plc) + 2, "words step by two", input);
        require((word - start) % 2 == 0, "words keep the start's parity", input);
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
    const std::string shown = formatFixed(*parseSingle(vText), "0.0");
    for (std::size_t r = 0; r < kRowCount; ++r) {
        const auto &row = outcome.table()[r];
        const std::string &plc = r == 0 ? shown : row.plc;
        const long long distance = wholePart(plc) - start;
        const long long floorHalf = distance >= 0 ? distance / 2 : -((-distance + 1) / 2);
        const int bit = bitOf(plc) + (distance % 2 == 0 ? 8 : 0);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld.%02d", 40001 + floorHalf, bit);
        require(row.modbus == expected, "register and bit of the V bit", input);
    }
}

void checkNumberRules(std::string_view text) {
    const auto single = parseSingle(text);
    const auto value = parseDouble(text);
    require(single.has_value() == value.has_value() || (isNumberText(text) && value.has_value()),
            "a float parse succeeds only where the double one does", text);
    if (!isNumberText(text)) {
        require(!single && !value && !parseLong(text), "only number texts parse", text);
        return;
    }
    if (single) {
        for (const char *pattern : {"0", "00000", "0.0", "0.00"}) {
            require(isDisplayNumber(formatFixed(*single, pattern)), "formatFixed gives a number text", text);
        }
        require(!singleToText(*single).empty(), "singleToText gives text", text);
    }
    if (const auto whole = parseLong(text)) {
        require(*value - *whole <= 0.5 && *whole - *value <= 0.5, "parseLong is a nearest integer", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const auto newline = input.find('\n');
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
