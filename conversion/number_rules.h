// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How texts become numbers and numbers become texts. Every kept value is a
// 32-bit float ("single"); arithmetic happens in double and is rounded to
// float only where a value is stored.
namespace tarnovel {

// The text without the blanks around it: ASCII white space and the Unicode
// spaces a paste brings along (no-break, ideographic and the like), in UTF-8.
std::string_view trimBlanks(std::string_view text);

// ASCII digits with at most one "." and at least one digit.
bool isNumberText(std::string_view text);

// A number text read once as a whole number: the digits before the point,
// and whether any digit after it is not zero. Values past 2^53 are held at
// 2^53, so callers compare with their own, smaller limits. Empty when the
// text is not a number.
struct WholeNumberText {
    std::uint64_t whole = 0;
    bool hasFraction = false;
};
inline constexpr std::uint64_t kWholeNumberCeiling = std::uint64_t{1} << 53;
std::optional<WholeNumberText> readWholeNumber(std::string_view text);

// The text read as a decimal number, rounded to float. Empty when the text is
// not a number or lies beyond the range of a float.
std::optional<float> parseSingle(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

// Nearest 32-bit integer, an exact half going to the even neighbour. Empty
// when the value does not fit in 32 bits (or the text is not a number).
std::optional<std::int32_t> parseLong(double value);
std::optional<std::int32_t> parseLong(std::string_view text);

// The largest integer not greater than the value.
float intPart(float value);
double intPart(double value);

// Patterns are "0", "00000", "0.0" and "0.00": the zeros before the point
// give the minimum integer width, those after it the number of decimals.
// Rounds the float's shortest round-trip decimal text, halves away from zero,
// so the float nearest 100.7 gives 100.7 and 0.25 gives 0.3 with "0.0".
std::string formatFixed(float value, std::string_view pattern);

// General form with at most 7 significant digits: 40051, 0.5, 123.4567.
std::string singleToText(float value);

// x - intPart(x), computed in double and stored as a float.
float fractionOf(float x);

// The fraction of x formatted with one or two decimals and read back, so that
// thresholds are only ever compared with displayed values: the float nearest
// 0.7 gives 0.7 and the float nearest 0.6 gives 0.6.
double oneDecimalFraction(float x);
double twoDecimalFraction(float x);

} // namespace tarnovel
