// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// formatFixed without a heap string, for the conversions' inner loops.
namespace tarnovel::detail {

struct FixedText {
    std::array<char, 80> chars; // only [0, size) is set
    std::size_t size = 0;

    std::string_view view() const { return {chars.data(), size}; }
};

// "0.00" gives two decimals and a minimum integer width of one digit.
struct FixedPattern {
    int integerDigits = 1;
    int decimals = 0;
};

FixedPattern readPattern(std::string_view pattern);
FixedText formatFixedText(float value, FixedPattern pattern);

// The same, always through the shortest round-trip text; the reference that
// formatFixedText must agree with.
FixedText formatFixedByShortestText(float value, FixedPattern pattern);

} // namespace tarnovel::detail
