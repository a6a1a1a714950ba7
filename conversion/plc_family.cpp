// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/plc_family.h"

#include "conversion/number_text.h"

namespace tarnovel {
std::optional<CpuFamily> familyNamed(std::string_view name) {
    for (const CpuFamily family : kFamilies) {
        if (equalsIgnoringCase(trimBlanks(name), familyMap(family).name)) {
            return family;
        }
    }
    return std::nullopt;
}

} // namespace tarnovel
