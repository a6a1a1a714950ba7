// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/value_text.h"

#include <bit>
#include <charconv>
#include <cmath>

namespace tarnovel::live {

std::string shortestFloatText(float value) {
    if (std::isnan(value)) {
        return "nan";
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

std::string shortestDoubleText(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

std::string typedText(DataType type, std::uint64_t bits) {
    switch (type) {
    case DataType::Bool:
    case DataType::Byte:
    case DataType::Word:
    case DataType::DWord:
    case DataType::ULInt:
    case DataType::LWord:
        return std::to_string(bits);
    case DataType::Int:
        return std::to_string(static_cast<std::int16_t>(bits));
    case DataType::DInt:
        return std::to_string(static_cast<std::int32_t>(bits));
    case DataType::LInt:
        return std::to_string(static_cast<std::int64_t>(bits));
    case DataType::LReal:
        return shortestDoubleText(std::bit_cast<double>(bits));
    case DataType::Real:
        break;
    }
    return shortestFloatText(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
}

std::string valueText(const DecodedValue &value) {
    if (!value.type) {
        return "DINT " + typedText(DataType::DInt, value.bits) + ", REAL " +
               typedText(DataType::Real, value.bits);
    }
    return typedText(*value.type, value.bits);
}

std::optional<double> plotValue(const DecodedValue &value) {
    if (!value.type) {
        return std::nullopt;
    }
    switch (*value.type) {
    case DataType::Bool:
    case DataType::Byte:
    case DataType::Word:
    case DataType::DWord:
    case DataType::ULInt:
    case DataType::LWord:
        return static_cast<double>(value.bits);
    case DataType::Int:
        return static_cast<double>(static_cast<std::int16_t>(value.bits));
    case DataType::DInt:
        return static_cast<double>(static_cast<std::int32_t>(value.bits));
    case DataType::LInt:
        return static_cast<double>(static_cast<std::int64_t>(value.bits));
    case DataType::LReal:
        return std::bit_cast<double>(value.bits);
    case DataType::Real:
        break;
    }
    return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(value.bits)));
}

} // namespace tarnovel::live
