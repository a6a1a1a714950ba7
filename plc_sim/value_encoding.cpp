// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_sim/value_encoding.h"

#include "conversion/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace tarnovel::sim {
namespace {

struct WholeRange {
    std::int64_t lowest; // as a signed value; 0 for the unsigned types
    std::uint64_t highest;
    int bits;
};

WholeRange wholeRange(DataType type) {
    switch (type) {
    case DataType::Bool:
        return {0, 1, 1};
    case DataType::Byte:
        return {0, 0xFF, 8};
    case DataType::Word:
        return {0, 0xFFFF, 16};
    case DataType::Int:
        return {-32768, 32767, 16};
    case DataType::DWord:
        return {0, 0xFFFF'FFFF, 32};
    case DataType::DInt:
        return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 32};
    case DataType::LInt:
        return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 64};
    default:
        break;
    }
    return {0, std::numeric_limits<std::uint64_t>::max(), 64};
}

std::uint64_t widthMask(int bits) {
    return bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// "16#FF" or "0xFF": the type's bits as they are, signed types included.
std::variant<std::uint64_t, ValueFailure> hexBits(std::string_view digits, const WholeRange &range) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (digits.empty() || end != digits.data() + digits.size() || error != std::errc{}) {
        return error == std::errc::result_out_of_range ? ValueFailure::OutOfRange : ValueFailure::NotANumber;
    }
    if ((value & ~widthMask(range.bits)) != 0) {
        return ValueFailure::OutOfRange;
    }
    return value;
}

std::variant<std::uint64_t, ValueFailure> wholeBits(std::string_view text, DataType type) {
    const WholeRange range = wholeRange(type);
    if (text.size() > 3 && text[0] == '1' && text[1] == '6' && text[2] == '#') {
        return hexBits(text.substr(3), range);
    }
    if (text.size() > 2 && text[0] == '0' && lowerAscii(text[1]) == 'x') {
        return hexBits(text.substr(2), range);
    }
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    const char *const end = text.data() + text.size();
    if (text.starts_with('-')) {
        std::int64_t value = 0;
        const auto parsed = std::from_chars(text.data(), end, value);
        if (text.size() < 2 || parsed.ptr != end || parsed.ec != std::errc{}) {
            return parsed.ec == std::errc::result_out_of_range ? ValueFailure::OutOfRange
                                                               : ValueFailure::NotANumber;
        }
        if (value < range.lowest) {
            return ValueFailure::OutOfRange;
        }
        return static_cast<std::uint64_t>(value) & widthMask(range.bits);
    }
    std::uint64_t value = 0;
    const auto parsed = std::from_chars(text.data(), end, value);
    if (text.empty() || parsed.ptr != end || parsed.ec != std::errc{}) {
        return parsed.ec == std::errc::result_out_of_range ? ValueFailure::OutOfRange
                                                           : ValueFailure::NotANumber;
    }
    if (value > range.highest) {
        return ValueFailure::OutOfRange;
    }
    return value;
}

template <typename Float> std::variant<std::uint64_t, ValueFailure> floatBits(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    Float value = 0;
    const char *const end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    if (text.empty() || parsed.ptr != end || parsed.ec != std::errc{}) {
        return parsed.ptr == end && parsed.ec == std::errc::result_out_of_range ? ValueFailure::OutOfRange
                                                                                : ValueFailure::NotANumber;
    }
    if constexpr (sizeof(Float) == 4) {
        return std::uint64_t{std::bit_cast<std::uint32_t>(value)};
    } else {
        return std::bit_cast<std::uint64_t>(value);
    }
}

} // namespace

std::variant<std::uint64_t, ValueFailure> encodeValue(std::string_view text, DataType type) {
    text = trimBlanks(text);
    switch (type) {
    case DataType::Bool:
        for (const auto name : {"0", "false", "off"}) {
            if (equalsIgnoringCase(text, name)) {
                return std::uint64_t{0};
            }
        }
        for (const auto name : {"1", "true", "on"}) {
            if (equalsIgnoringCase(text, name)) {
                return std::uint64_t{1};
            }
        }
        return ValueFailure::NotABool;
    case DataType::Real:
        return floatBits<float>(text);
    case DataType::LReal:
        return floatBits<double>(text);
    default:
        break;
    }
    return wholeBits(text, type);
}

std::uint64_t encodeNumber(double value, DataType type) {
    if (type == DataType::Real) {
        return std::bit_cast<std::uint32_t>(static_cast<float>(value));
    }
    if (type == DataType::LReal) {
        return std::bit_cast<std::uint64_t>(value);
    }
    if (std::isnan(value)) {
        return 0;
    }
    const WholeRange range = wholeRange(type);
    const double rounded = std::round(value);
    // The doubles nearest the 64-bit limits round past them: compare before converting.
    if (rounded <= static_cast<double>(range.lowest)) {
        return static_cast<std::uint64_t>(range.lowest) & widthMask(range.bits);
    }
    if (rounded >= static_cast<double>(range.highest)) {
        return range.highest;
    }
    if (rounded < 0) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(rounded)) & widthMask(range.bits);
    }
    return static_cast<std::uint64_t>(rounded);
}

} // namespace tarnovel::sim
