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
        return "REAL";
    case DataType::LReal:
        return "LREAL";
    case DataType::LInt:
        return "LINT";
    case DataType::ULInt:
        return "ULINT";
    case DataType::LWord:
        break;
    }
    return "LWORD";
}

std::optional<DataType> parseDataType(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, DataType>, 19> kNames = {{
        {"bool", DataType::Bool},    {"boolean", DataType::Bool}, {"byte", DataType::Byte},
        {"char", DataType::Byte},    {"word", DataType::Word},    {"int", DataType::Int},
        {"short", DataType::Int},    {"dword", DataType::DWord},  {"dint", DataType::DInt},
        {"long", DataType::DInt},    {"real", DataType::Real},    {"float", DataType::Real},
        {"uint", DataType::Word},    {"udint", DataType::DWord},  {"lreal", DataType::LReal},
        {"double", DataType::LReal}, {"lint", DataType::LInt},    {"ulint", DataType::ULInt},
        {"lword", DataType::LWord},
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
    switch (areaShape(area).bytes) {
    case 0:
        return DataType::Bool;
    case 1:
        return DataType::Byte;
    case 2:
        return DataType::Int;
    default:
        break;
    }
    return std::nullopt;
}

bool isWide(DataType type) {
    return type == DataType::DWord || type == DataType::DInt || type == DataType::Real;
}

bool isLong(DataType type) {
    return type == DataType::LReal || type == DataType::LInt || type == DataType::ULInt ||
           type == DataType::LWord;
}

bool familyHas(CpuFamily family, DataType type) {
    if (!isLong(type)) {
        return true;
    }
    const FamilyMap &map = familyMap(family);
    return type == DataType::LReal ? map.lreal : map.longWhole;
}

bool holds(PlcArea area, DataType type) {
    const AreaShape &shape = areaShape(area);
    switch (shape.bytes) {
    case 0:
        return type == DataType::Bool;
    case 1:
        return type == DataType::Byte;
    case 2:
        return type == DataType::Int || type == DataType::Word;
    default:
        break;
    }
    return isWide(type) || (isLong(type) && shape.memory.has_value());
}

std::vector<DataType> typesHeld(PlcArea area, CpuFamily family) {
    std::vector<DataType> types;
    for (const DataType type :
         {DataType::Bool, DataType::Byte, DataType::Word, DataType::Int, DataType::DWord, DataType::DInt,
          DataType::Real, DataType::LReal, DataType::LInt, DataType::ULInt, DataType::LWord}) {
        if (holds(area, type) && familyHas(family, type)) {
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

namespace {

// A reference names one register or bit; its type decides how far it reaches.
PlcAddress widened(PlcAddress plc, DataType type) {
    const AreaShape &shape = areaShape(plc.area);
    if (shape.bytes == 2 && (isWide(type) || isLong(type))) {
        constexpr std::pair<PlcArea, PlcArea> kDoubles[] = {{PlcArea::VW, PlcArea::VD},
                                                            {PlcArea::MW, PlcArea::MD},
                                                            {PlcArea::DBW, PlcArea::DBD},
                                                            {PlcArea::IW, PlcArea::ID}};
        for (const auto &[word, dword] : kDoubles) {
            if (plc.area == word && (isWide(type) || shape.memory)) {
                plc.area = dword;
            }
        }
    } else if ((plc.area == PlcArea::I || plc.area == PlcArea::Q) && type == DataType::Byte && plc.bit == 0) {
        plc.area = plc.area == PlcArea::I ? PlcArea::IB : PlcArea::QB;
    }
    return plc;
}

} // namespace

Result<AddressConversion> convertTyped(std::string_view text, std::optional<DataType> type,
                                       const ModbusSettings &settings) {
    if (!type) {
        return convertAddress(text, settings); // most inputs: built in place
    }
    if (!familyHas(settings.family, *type)) {
        return Failure::TypeNotInFamily;
    }
    auto converted = convertAddress(text, settings);
    const auto *conversion = std::get_if<AddressConversion>(&converted);
    if (conversion == nullptr) {
        return converted;
    }
    PlcAddress plc = conversion->plc;
    // Only a reference leaves the span open; a PLC address names its own.
    if (failureOf(parsePlcAddress(text, settings.family)) != nullptr) {
        plc = widened(plc, *type);
    }
    if (!holds(plc.area, *type)) {
        return Failure::TypeDoesNotFit;
    }
    if (plc == conversion->plc && !isLong(*type)) {
        return converted;
    }
    const auto location = locateSpan(plc, settings, isLong(*type) ? 4 : 0);
    if (const auto *failure = failureOf(location)) {
        return *failure;
    }
    return AddressConversion{plc, std::get<ModbusLocation>(location)};
}

} // namespace tarnovel
