// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/conversion.h"
#include "conversion/fixed_text.h"

#include <array>
#include <cstdint>
#include <string_view>

// Steps shared by the conversions; not part of the public header.
namespace tarnovel::detail {

// The opening of both V areas: the empty checks, the start address and the
// register base in state.offset. Gives the start address.
Result<std::uint32_t> openVArea(std::string_view vText, std::string_view startText, AreaState &state);

// A typed byte.bit address: a number with a bit part of at most 7 whose eight
// rows stay within kBitByteLimit.
Result<float> readBitAddress(std::string_view text);

// A typed V word: a whole number, read from the text once so that its value,
// its parity and the refusal of a fraction can never disagree.
Result<std::uint32_t> readWordAddress(std::string_view text);

// The rows of a bit table. Every row is counted at the one-decimal address
// shown for it: row 1 at the typed address rounded to one decimal (0.74 is
// bit 7, and 0.61 must not step to 0.9), each further row at the bit after
// the row above, read back from its text.
struct BitRowAddresses {
    std::array<float, kRowCount> counted{};
    std::array<FixedText, kRowCount> shown{}; // row 1's stays empty: the input field shows it
};
BitRowAddresses bitRowAddresses(float typed);

// Rows 2 to 8 of those into the state and the table's PLC texts.
void placeBitRows(const BitRowAddresses &rows, AreaState &state, ConversionTable &table);

// nextBitAddress for a caller that already holds twoDecimalFraction(x).
float nextBitAddress(float x, double twoDecimalFraction);

// The holding register of V byte n, 40001 on, in the windows' double arithmetic.
double vRegister(float byteNumber, std::uint32_t start);

} // namespace tarnovel::detail
