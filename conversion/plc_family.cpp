// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/plc_family.h"

#include "conversion/number_text.h"

namespace tarnovel {
namespace {

// Sources in docs/modbus-families.md. The S7-200 manual ends the 6-digit
// holding range at 465536, the others at 465535. MB_SERVER's largest
// requests are Modbus's own: 125 registers and 2000 bits a read.
constexpr std::array<FamilyMap, 4> kMaps = {{
    {"s7-200", "S7-200", "MBUS_SLAVE", false, {15, 62, 65535}, 120, 1920, false, false},
    {"smart", "S7-200 SMART", "MBUS_SLAVE", false, {31, 110, 65534}, 120, 1920, false, false},
    {"s7-1200", "S7-1200", "MB_SERVER", true, {1023, 1022, 65534}, 125, 2000, true, false},
    {"s7-1500", "S7-1500", "MB_SERVER", true, {1023, 1022, 65534}, 125, 2000, true, true},
}};

} // namespace

const FamilyMap &familyMap(CpuFamily family) {
    return kMaps[static_cast<std::size_t>(family)];
}

std::optional<CpuFamily> familyNamed(std::string_view name) {
    for (const CpuFamily family : kFamilies) {
        if (equalsIgnoringCase(trimBlanks(name), familyMap(family).name)) {
            return family;
        }
    }
    return std::nullopt;
}

} // namespace tarnovel
