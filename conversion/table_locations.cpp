// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/table_locations.h"

#include "conversion/number_rules.h"

#include <string>

namespace tarnovel {
namespace {

PlcArea areaOf(AreaKind kind) {
    switch (kind) {
    case AreaKind::VBit:
        return PlcArea::VBit;
    case AreaKind::VWord:
        return PlcArea::VW;
    case AreaKind::IBit:
        return PlcArea::I;
    case AreaKind::QBit:
        break;
    }
    return PlcArea::Q;
}

} // namespace

std::array<Result<AddressConversion>, kRowCount> tableLocations(AreaKind kind, std::string_view addressText,
                                                                std::string_view startText,
                                                                const ConversionTable &table) {
    addressText = trimBlanks(addressText);
    const auto start = readWholeNumber(trimBlanks(startText));
    const ModbusSettings settings{start ? static_cast<std::uint32_t>(start->whole) : 0U, CpuFamily::Smart};
    const PlcArea area = areaOf(kind);
    const bool words = kind == AreaKind::VWord;

    std::array<Result<AddressConversion>, kRowCount> rows;
    rows.fill(Failure::Malformed);
    for (std::size_t r = 0; r < kRowCount; ++r) {
        // Row 1 is counted as the rows after it are: a word by its digits, a
        // bit address at one decimal.
        std::string shown(table[r].plc);
        if (r == 0) {
            const auto typed = words ? std::optional<float>() : parseSingle(addressText);
            const auto word = words ? readWholeNumber(addressText) : std::nullopt;
            if (typed) {
                shown = formatFixed(*typed, "0.0");
            } else if (word) {
                shown = std::to_string(word->whole);
            }
        }
        rows[r] = convertAddress(std::string(areaPrefix(area)) + shown, settings);
    }
    return rows;
}

} // namespace tarnovel
