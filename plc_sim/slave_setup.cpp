// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_sim/slave_setup.h"

#include "plc_link/link_settings.h"

namespace tarnovel::sim {
namespace {

std::uint32_t familyBits(CpuFamily family) {
    return 8 * (familyLimits(family).lastBitByte + 1);
}

std::uint32_t familyInputRegisters(CpuFamily family) {
    return familyLimits(family).lastAnalogByte / 2 + 1;
}

} // namespace

SlaveSetup defaultSetup(CpuFamily family) {
    SlaveSetup setup;
    setup.address.family = family;
    setup.maxIq = familyBits(family);
    setup.maxAi = familyInputRegisters(family);
    setup.maxHold = static_cast<std::uint32_t>(familyLimits(family).lastHoldingOffset + 1);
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
    if (setup.maxHold > 0 &&
        std::int64_t{setup.address.holdOffset} + setup.maxHold - 1 > familyLimits(family).lastHoldingOffset) {
        return SetupFailure::HoldPastFamily;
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
