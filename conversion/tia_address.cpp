// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/tia_address.h"

#include "conversion/number_text.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tarnovel {
namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

struct AreaName {
    std::string_view name;
    PlcArea area;
};
constexpr std::array<AreaName, 14> kAreas = {{{"i", PlcArea::I},
                                              {"q", PlcArea::Q},
                                              {"ib", PlcArea::IB},
                                              {"qb", PlcArea::QB},
                                              {"iw", PlcArea::IW},
                                              {"id", PlcArea::ID},
                                              {"m", PlcArea::MBit},
                                              {"mb", PlcArea::MB},
                                              {"mw", PlcArea::MW},
                                              {"md", PlcArea::MD},
                                              {"dbx", PlcArea::DBX},
                                              {"dbb", PlcArea::DBB},
                                              {"dbw", PlcArea::DBW},
                                              {"dbd", PlcArea::DBD}}};

// Each refused name with its reason.
struct RefusedName {
    std::string_view name;
    Failure failure;
};
constexpr std::array<RefusedName, 26> kRefused = {{
    {"qw", Failure::OutputWord},      {"qd", Failure::OutputWord},      {"pi", Failure::PeripheralArea},
    {"pib", Failure::PeripheralArea}, {"piw", Failure::PeripheralArea}, {"pid", Failure::PeripheralArea},
    {"pq", Failure::PeripheralArea},  {"pqb", Failure::PeripheralArea}, {"pqw", Failure::PeripheralArea},
    {"pqd", Failure::PeripheralArea}, {"t", Failure::UnmappedArea},     {"c", Failure::UnmappedArea},
    {"l", Failure::UnmappedArea},     {"lb", Failure::UnmappedArea},    {"lw", Failure::UnmappedArea},
    {"ld", Failure::UnmappedArea},    {"v", Failure::OtherFamily},      {"vb", Failure::OtherFamily},
    {"vw", Failure::OtherFamily},     {"vd", Failure::OtherFamily},     {"aiw", Failure::OtherFamily},
    {"aqw", Failure::OtherFamily},    {"sm", Failure::OtherFamily},     {"smb", Failure::OtherFamily},
    {"smw", Failure::OtherFamily},    {"smd", Failure::OtherFamily},
}};

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::size_t lettersAt(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && isLetter(text[n])) {
        ++n;
    }
    return n;
}

// The number after an area's letters: a byte, and for a bit area ".bit".
Result<PlcAddress> numbered(PlcArea area, std::string_view number) {
    const bool bitArea = areaShape(area).bytes == 0;
    number = trimBlanks(number);
    const auto point = number.find('.');
    const auto byte = readAddressNumber(number.substr(0, point));
    if (!byte || (point != std::string_view::npos && !bitArea)) {
        return Failure::Malformed;
    }
    if (bitArea && point == std::string_view::npos) {
        return Failure::MissingBit;
    }
    const std::string_view bitDigits = bitArea ? number.substr(point + 1) : std::string_view("0");
    const auto bit = readAddressNumber(bitDigits);
    if (!bit) {
        return Failure::Malformed;
    }
    if (*byte > kMax32) {
        return Failure::NumberTooLarge;
    }
    if (*bit > 7) {
        return Failure::BitAboveSeven;
    }
    if (bitDigits.size() != 1) {
        return Failure::Malformed;
    }
    return PlcAddress{area, static_cast<std::uint32_t>(*byte), static_cast<std::uint8_t>(*bit)};
}

// DB10.DBW20: the block's number, a point, then the area in the block.
Result<PlcAddress> inBlock(std::string_view rest) {
    const auto point = rest.find('.');
    const auto block = readAddressNumber(trimBlanks(rest.substr(0, point)));
    if (!block || point == std::string_view::npos || *block == 0) {
        return Failure::Malformed;
    }
    if (*block > std::numeric_limits<std::uint16_t>::max()) {
        return Failure::NumberTooLarge;
    }
    const std::string_view inner = trimBlanks(rest.substr(point + 1));
    const std::string_view letters = inner.substr(0, lettersAt(inner));
    const auto known = std::find_if(kAreas.begin(), kAreas.end(), [letters](const AreaName &a) {
        return a.name.size() == 3 && equalsIgnoringCase(letters, a.name);
    });
    if (known == kAreas.end()) {
        return Failure::Malformed;
    }
    auto address = numbered(known->area, inner.substr(letters.size()));
    if (auto *found = std::get_if<PlcAddress>(&address)) {
        found->block = static_cast<std::uint16_t>(*block);
    }
    return address;
}

} // namespace

Result<PlcAddress> parseTiaAddress(std::string_view text) {
    if (text.empty()) {
        return Failure::EmptyText;
    }
    // "Modbus".Speed or #speed: a name, which the PLC resolves; an optimized DB has no offsets to give.
    if (text.find('"') != std::string_view::npos || text.front() == '#') {
        return Failure::SymbolicName;
    }
    if (text.front() == '%') {
        text = trimBlanks(text.substr(1));
    }
    const std::string_view letters = text.substr(0, lettersAt(text));
    if (equalsIgnoringCase(letters, "db")) {
        return inBlock(text.substr(2));
    }
    for (const auto &area : kAreas) {
        if (area.name.size() < 3 && equalsIgnoringCase(letters, area.name)) {
            return numbered(area.area, text.substr(letters.size()));
        }
    }
    for (const auto &refused : kRefused) {
        if (equalsIgnoringCase(letters, refused.name)) {
            return refused.failure;
        }
    }
    return Failure::UnknownArea;
}

} // namespace tarnovel
