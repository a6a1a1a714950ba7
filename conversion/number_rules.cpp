// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/number_rules.h"

#include "conversion/fixed_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tarnovel {
namespace {

// Large enough for any float in fixed notation (39 integer digits, or 45
// decimals for the smallest subnormal) plus sign and point.
constexpr std::size_t kFixedBufferSize = 64;

bool integerPartIsZero(std::string_view text) {
    const auto point = text.find('.');
    const auto integer = text.substr(0, point);
    return std::all_of(integer.begin(), integer.end(), [](char c) { return c == '0'; });
}

template <typename T> std::optional<T> parseNumber(std::string_view text) {
    if (!isNumberText(text)) {
        return std::nullopt;
    }
    T value{};
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // from_chars also refuses values too small to represent; those are
        // zero for every purpose here, only a too large value is refused.
        if (integerPartIsZero(text)) {
            return T{0};
        }
        return std::nullopt;
    }
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Rounds a non-negative decimal text of digits with an optional point to
// `decimals` places, halves away from zero.
struct RoundedDigits {
    std::array<char, kFixedBufferSize + 10> digits; // without the point; only [0, length) is set
    std::size_t length = 0;
    std::size_t integerLength = 0;
};

RoundedDigits roundDecimalText(std::string_view text, std::size_t decimals) {
    const auto point = text.find('.');
    const std::string_view integer = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);

    RoundedDigits out;
    // One leading zero leaves room for a carry out of the top digit.
    out.digits[out.length++] = '0';
    for (char c : integer) {
        out.digits[out.length++] = c;
    }
    for (std::size_t i = 0; i < decimals; ++i) {
        out.digits[out.length++] = i < fraction.size() ? fraction[i] : '0';
    }
    out.integerLength = integer.size() + 1;

    const bool roundUp = decimals < fraction.size() && fraction[decimals] >= '5';
    if (roundUp) {
        std::size_t i = out.length - 1;
        while (out.digits[i] == '9') {
            out.digits[i--] = '0';
        }
        ++out.digits[i];
    }
    return out;
}

// The shortest decimal text that reads back as the same float.
std::string_view shortestText(float magnitude, std::array<char, kFixedBufferSize> &buffer) {
    char *const first = buffer.data();
    const auto result = std::to_chars(first, first + buffer.size(), magnitude, std::chars_format::fixed);
    return {first, static_cast<std::size_t>(result.ptr - first)};
}

// The same rounding without the shortest-text search, which costs most of a
// table. Rounding the shortest text and rounding the exact value differ only
// when a rounding half point (k + 0.5) / 10^d lies within the float's
// round-trip interval, since the shortest text lies in that interval too.
// That case, and values outside 2^-30 .. 2^24, are left to the text route.
std::optional<std::uint64_t> exactRoundedUnits(float magnitude, std::size_t decimals) {
    constexpr std::array<std::uint64_t, 10> kPowersOfTen = {1,      10,      100,      1000,      10000,
                                                            100000, 1000000, 10000000, 100000000, 1000000000};
    if (magnitude == 0.0F) {
        return 0;
    }
    // magnitude = m / 2^p exactly, with m a 24-bit significand.
    const auto bits = std::bit_cast<std::uint32_t>(magnitude);
    const int biasedExponent = static_cast<int>(bits >> 23U);
    const int p = 150 - biasedExponent;
    if (biasedExponent == 0 || p < 0 || p > 54) {
        return std::nullopt;
    }
    const std::uint64_t m = (bits & 0x7FFFFFU) | 0x800000U;
    const std::uint64_t scale = kPowersOfTen[decimals];
    // Twice the value in units of 10^-d, over 2^p; half points are odd multiples of 2^p.
    const std::uint64_t twice = 2 * m * scale;
    const std::uint64_t step = std::uint64_t{1} << p;
    // Half a unit of m either side, ends included, covers the round-trip interval.
    const std::uint64_t low = (twice - scale + step - 1) >> p;
    const std::uint64_t high = (twice + scale) >> p;
    if (high > low || (low == high && low % 2 == 1)) {
        return std::nullopt;
    }
    return (twice + step) >> (p + 1);
}

RoundedDigits digitsOfUnits(std::uint64_t units, std::size_t decimals) {
    // Written from the last digit backwards, with at least one integer digit
    // and the spare leading zero that roundDecimalText also leaves.
    std::array<char, 24> reversed;
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units != 0 || count < decimals + 2);
    RoundedDigits out;
    while (count > 0) {
        out.digits[out.length++] = reversed[--count];
    }
    out.integerLength = out.length - decimals;
    return out;
}

RoundedDigits roundedDigits(float magnitude, std::size_t decimals, bool allowExact) {
    if (allowExact) {
        if (const auto units = exactRoundedUnits(magnitude, decimals)) {
            return digitsOfUnits(*units, decimals);
        }
    }
    std::array<char, kFixedBufferSize> buffer; // written by to_chars before it is read
    return roundDecimalText(shortestText(magnitude, buffer), decimals);
}

detail::FixedText formatRounded(float value, detail::FixedPattern pattern, bool allowExact) {
    detail::FixedText text;
    const auto append = [&text](std::string_view part) {
        std::copy(part.begin(), part.end(), text.chars.begin() + static_cast<std::ptrdiff_t>(text.size));
        text.size += part.size();
    };
    if (!std::isfinite(value)) {
        append(std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity"));
        return text;
    }
    const RoundedDigits rounded =
        roundedDigits(std::abs(value), static_cast<std::size_t>(pattern.decimals), allowExact);

    // Drop the spare carry digit and surplus leading zeros, then pad to width.
    const auto width = static_cast<std::size_t>(std::clamp(pattern.integerDigits, 1, 9));
    std::size_t first = 0;
    while (first + width < rounded.integerLength && rounded.digits[first] == '0') {
        ++first;
    }
    const std::string_view digits(rounded.digits.data() + first, rounded.length - first);
    const std::size_t integerLength = rounded.integerLength - first;

    if (std::signbit(value) && digits.find_first_not_of('0') != std::string_view::npos) {
        append("-");
    }
    for (std::size_t i = integerLength; i < width; ++i) {
        append("0");
    }
    append(digits.substr(0, integerLength));
    if (pattern.decimals > 0) {
        append(".");
        append(digits.substr(integerLength));
    }
    return text;
}

} // namespace

namespace detail {

FixedPattern readPattern(std::string_view pattern) {
    const auto point = pattern.find('.');
    if (point == std::string_view::npos) {
        return {static_cast<int>(pattern.size()), 0};
    }
    // More decimals than a float carries would only pad with zeros.
    return {static_cast<int>(point), std::min(static_cast<int>(pattern.size() - point - 1), 9)};
}

FixedText formatFixedText(float value, FixedPattern pattern) {
    return formatRounded(value, pattern, true);
}

FixedText formatFixedByShortestText(float value, FixedPattern pattern) {
    return formatRounded(value, pattern, false);
}

} // namespace detail

namespace {

// The displayed fraction in units of the last decimal: 70 for "0.70".
int fractionUnits(float x, int decimals) {
    const float fraction = fractionOf(x);
    if (const auto units = exactRoundedUnits(fraction, static_cast<std::size_t>(decimals))) {
        return static_cast<int>(*units);
    }
    const detail::FixedText text = formatRounded(fraction, {1, decimals}, false);
    int units = 0;
    for (char c : text.view()) {
        if (c != '.') {
            units = units * 10 + (c - '0');
        }
    }
    return units;
}

} // namespace

namespace {

// The length of the blank that `text` starts with, or 0.
std::size_t leadingBlank(std::string_view text) {
    static constexpr std::string_view kUnicodeBlanks[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    const char c = text.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        return 1;
    }
    // Every Unicode blank starts with one of these lead bytes.
    const auto lead = static_cast<unsigned char>(c);
    if (lead != 0xC2 && lead != 0xE1 && lead != 0xE2 && lead != 0xE3) {
        return 0;
    }
    for (const auto blank : kUnicodeBlanks) {
        if (text.substr(0, blank.size()) == blank) {
            return blank.size();
        }
    }
    return 0;
}

// The same at the end: UTF-8 lets a blank be recognised from its last bytes.
std::size_t trailingBlank(std::string_view text) {
    const char c = text.back();
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        return 1;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
        return 0;
    }
    for (std::size_t length = 2; length <= 3 && length <= text.size(); ++length) {
        const auto tail = text.substr(text.size() - length);
        if (leadingBlank(tail) == length) {
            return length;
        }
    }
    return 0;
}

} // namespace

std::string_view trimBlanks(std::string_view text) {
    // Most texts have no blank at either end.
    const auto plain = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x80; };
    if (text.empty() || (plain(text.front()) && plain(text.back()))) {
        return text;
    }
    while (!text.empty()) {
        const std::size_t blank = leadingBlank(text);
        if (blank == 0) {
            break;
        }
        text.remove_prefix(blank);
    }
    while (!text.empty()) {
        const std::size_t blank = trailingBlank(text);
        if (blank == 0) {
            break;
        }
        text.remove_suffix(blank);
    }
    return text;
}

bool isNumberText(std::string_view text) {
    int points = 0;
    int digits = 0;
    for (char c : text) {
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return digits > 0 && points <= 1;
}

std::optional<WholeNumberText> readWholeNumber(std::string_view text) {
    if (!isNumberText(text)) {
        return std::nullopt;
    }
    WholeNumberText reading;
    const auto point = text.find('.');
    for (char c : text.substr(0, point)) {
        reading.whole =
            std::min(reading.whole * 10 + static_cast<std::uint64_t>(c - '0'), kWholeNumberCeiling);
    }
    if (point != std::string_view::npos) {
        const auto fraction = text.substr(point + 1);
        reading.hasFraction = fraction.find_first_not_of('0') != std::string_view::npos;
    }
    return reading;
}

std::optional<float> parseSingle(std::string_view text) {
    return parseNumber<float>(text);
}

std::optional<double> parseDouble(std::string_view text) {
    return parseNumber<double>(text);
}

std::optional<std::int32_t> parseLong(double value) {
    // The default rounding mode sends an exact half to the even neighbour.
    const double whole = std::nearbyint(value);
    // Compare before converting: casting an out-of-range double is undefined.
    if (!std::isfinite(whole) || whole < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(whole);
}

std::optional<std::int32_t> parseLong(std::string_view text) {
    const auto value = parseDouble(text);
    if (!value) {
        return std::nullopt;
    }
    return parseLong(*value);
}

float intPart(float value) {
    return std::floor(value);
}

double intPart(double value) {
    return std::floor(value);
}

std::string formatFixed(float value, std::string_view pattern) {
    return std::string(detail::formatFixedText(value, detail::readPattern(pattern)).view());
}

std::string singleToText(float value) {
    std::array<char, kFixedBufferSize> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 7);
    return std::string(buffer.data(), result.ptr);
}

float fractionOf(float x) {
    return static_cast<float>(static_cast<double>(x) - static_cast<double>(intPart(x)));
}

// Units over a power of ten is the same double as reading "0.70" back.
double oneDecimalFraction(float x) {
    return fractionUnits(x, 1) / 10.0;
}

double twoDecimalFraction(float x) {
    return fractionUnits(x, 2) / 100.0;
}

} // namespace tarnovel
