// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_sim/slave_setup.h"

#include "plc_link/link_settings.h"

#include <algorithm>

namespace tarnovel::sim {
namespace {

std::uint32_t familyBits(CpuFamily family) {
    return 8 * (familyLimits(family).lastBitByte + 1);
}

std::uint32_t familyInputRegisters(CpuFamily family) {
    return familyLimits(family).lastAnalogByte / 2 + 1;
}

// The V words from HoldStart to the end of the largest CPU's V memory.
std::uint32_t vWordsFrom(CpuFamily family, std::uint32_t start) {
    const std::uint32_t last = familyMap(family).lastVByte;
    return start > last ? 0 : (last + 1 - start) / 2;
}

} // namespace

SlaveSetup defaultSetup(CpuFamily family) {
    ModbusSettings address;
    address.family = family;
    return defaultSetup(address);
}

SlaveSetup defaultSetup(const ModbusSettings &address) {
    const CpuFamily family = address.family;
    SlaveSetup setup;
    setup.address = address;
    setup.maxIq = familyBits(family);
    setup.maxAi = familyInputRegisters(family);
    const auto range = static_cast<std::uint32_t>(familyLimits(family).lastHoldingOffset + 1);
    setup.maxHold = address.holdWords ? *address.holdWords
                    : isTia(family)   ? range
                                      : std::min(range, vWordsFrom(family, address.start));
    return setup;
}

std::optional<SetupFailure> checkSetup(const SlaveSetup &setup) {
    const CpuFamily family = setup.address.family;
    if (setup.maxIq > familyBits(family)) {
        return SetupFailure::IqPastFamily;
    }
    if (setup.maxAi > familyInputRegisters(family)) {
        return SetupFailure::AiPastFamily;
    }
    // MB_HOLD_REG's own length bounds the area as MaxHold does.
    const std::uint32_t held = std::min(setup.maxHold, setup.address.holdWords.value_or(setup.maxHold));
    if (held > 0 &&
        std::int64_t{setup.address.holdOffset} + held - 1 > familyLimits(family).lastHoldingOffset) {
        return SetupFailure::HoldPastFamily;
    }
    if (!isTia(family) && held > vWordsFrom(family, setup.address.start)) {
        return SetupFailure::HoldPastVMemory;
    }
    if (setup.unit < 0 || setup.unit > plc::kHighestUnit) {
        return SetupFailure::UnitOutOfRange;
    }
    if (setup.maxHold > 0 && !hasHoldArea(setup.address)) {
        return SetupFailure::NoHoldArea;
    }
    return std::nullopt;
}

} // namespace tarnovel::sim
