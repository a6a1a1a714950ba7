// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/number_text.h"

#include <cstdint>
#include <optional>
#include <string_view>

// How the windows read a typed byte.bit address: as a 32-bit float
// ("single"), shown and judged at one decimal.
namespace tarnovel {

// The text read as a decimal number, rounded to float. Empty when the text is
// not a number or lies beyond the range of a float.
std::optional<float> parseSingle(std::string_view text);

// A non-negative float at one decimal, rounded from its shortest round-trip
// text, halves up: the float nearest 100.7 gives 100.7 and 0.25 gives 0.3.
// The whole part is held at 2^53.
struct Tenths {
    std::uint64_t whole = 0;
    int tenth = 0;
};
Tenths tenthsOf(float value);

// The fraction x - floor(x), itself rounded to tenths: 0 to 10. Compared with
// the bit limit as shown, so the float nearest 0.7 counts as 7 and 0.95 as 10.
int fractionTenths(float x);

} // namespace tarnovel
