// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/data_type.h"

#include "conversion/number_text.h"

#include <array>
#include <utility>

namespace tarnovel {
std::string_view typeName(DataType type) {
    switch (type) {
    case DataType::Bool:
        return "BOOL";
    case DataType::Byte:
        return "BYTE";
    case DataType::Word:
        return "WORD";
    case DataType::Int:
        return "INT";
    case DataType::DWord:
        return "DWORD";
    case DataType::DInt:
        return "DINT";
    case DataType::Real:
        break;
    }
    return "REAL";
}

std::optional<DataType> parseDataType(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, DataType>, 14> kNames = {{
        {"bool", DataType::Bool},
        {"boolean", DataType::Bool},
        {"byte", DataType::Byte},
        {"char", DataType::Byte},
        {"word", DataType::Word},
        {"int", DataType::Int},
        {"short", DataType::Int},
        {"dword", DataType::DWord},
        {"dint", DataType::DInt},
        {"long", DataType::DInt},
        {"real", DataType::Real},
        {"float", DataType::Real},
        {"uint", DataType::Word},
        {"udint", DataType::DWord},
    }};
    const std::string_view name = trimBlanks(text);
    for (const auto &[spelled, type] : kNames) {
        if (equalsIgnoringCase(name, spelled)) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<DataType> naturalType(PlcArea area) {
    switch (area) {
    case PlcArea::I:
    case PlcArea::Q:
    case PlcArea::VBit:
        return DataType::Bool;
    case PlcArea::IB:
    case PlcArea::QB:
    case PlcArea::VB:
        return DataType::Byte;
    case PlcArea::AIW:
    case PlcArea::VW:
        return DataType::Int;
    case PlcArea::VD:
        break;
    }
    return std::nullopt;
}

bool isWide(DataType type) {
    return type == DataType::DWord || type == DataType::DInt || type == DataType::Real;
}

bool holds(PlcArea area, DataType type) {
    switch (area) {
    case PlcArea::I:
    case PlcArea::Q:
    case PlcArea::VBit:
        return type == DataType::Bool;
    case PlcArea::IB:
    case PlcArea::QB:
    case PlcArea::VB:
        return type == DataType::Byte;
    case PlcArea::AIW:
    case PlcArea::VW:
        return type == DataType::Int || type == DataType::Word;
    case PlcArea::VD:
        break;
    }
    return isWide(type);
}

std::vector<DataType> typesHeld(PlcArea area) {
    std::vector<DataType> types;
    for (const DataType type : {DataType::Bool, DataType::Byte, DataType::Word, DataType::Int,
                                DataType::DWord, DataType::DInt, DataType::Real}) {
        if (holds(area, type)) {
            types.push_back(type);
        }
    }
    return types;
}

TypedText splitTypeSuffix(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return {text, std::nullopt};
    }
    // A type name starts with a letter; "coil:13" and "40051:8" are addresses whole.
    const std::string_view after = trimBlanks(text.substr(colon + 1));
    if (after.empty() || lowerAscii(after.front()) < 'a' || lowerAscii(after.front()) > 'z') {
        return {text, std::nullopt};
    }
    const auto type = parseDataType(after);
    if (!type) {
        return {text, std::nullopt, after};
    }
    return {text.substr(0, colon), type};
}

Result<AddressConversion> convertTyped(std::string_view text, std::optional<DataType> type,
                                       const ModbusSettings &settings) {
    if (!type) {
        return convertAddress(text, settings); // most inputs: built in place
    }
    auto converted = convertAddress(text, settings);
    const auto *conversion = std::get_if<AddressConversion>(&converted);
    if (conversion == nullptr) {
        return converted;
    }
    PlcAddress plc = conversion->plc;
    // Only a reference leaves the span open; a PLC address names its own.
    if (failureOf(parsePlcAddress(text)) != nullptr) {
        if (plc.area == PlcArea::VW && isWide(*type)) {
            plc.area = PlcArea::VD;
        } else if ((plc.area == PlcArea::I || plc.area == PlcArea::Q) && *type == DataType::Byte &&
                   plc.bit == 0) {
            plc.area = plc.area == PlcArea::I ? PlcArea::IB : PlcArea::QB;
        }
    }
    if (!holds(plc.area, *type)) {
        return Failure::TypeDoesNotFit;
    }
    if (plc == conversion->plc) {
        return converted;
    }
    const auto location = locate(plc, settings);
    if (const auto *failure = failureOf(location)) {
        return *failure;
    }
    return AddressConversion{plc, std::get<ModbusLocation>(location)};
}

} // namespace tarnovel
