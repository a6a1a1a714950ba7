// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <cstdint>
#include <optional>

// How the simulated PLC's slave is set up, as its slave library's
// parameters: the family's map, the holding area, MaxIQ, MaxAI, MaxHold.
namespace tarnovel::sim {

struct SlaveSetup {
    ModbusSettings address;       // family, holding area (HoldStart, MB_HOLD_REG), HR_Start_Offset
    std::uint32_t maxIq = 256;    // I and Q bits served from I0.0 and Q0.0 (MaxIQ)
    std::uint32_t maxAi = 56;     // input registers served from AIW0 or IW0 (MaxAI)
    std::uint32_t maxHold = 1000; // holding registers served from 40001 + HR_Start_Offset (MaxHold)
    int unit = 1;                 // the unit id answered; 0 answers every id
};

// The family's whole ranges, the holding area at VB0 (S7-200s) or with no
// MB_HOLD_REG given. MaxHold is the V memory of the family's largest CPU on
// the S7-200s, and the family's holding range on the S7-1200/1500.
SlaveSetup defaultSetup(CpuFamily family);

// The same with this holding area: MaxHold is MB_HOLD_REG's length where
// given, else on the S7-200s the V memory from HoldStart on.
SlaveSetup defaultSetup(const ModbusSettings &address);

// Why a setup cannot be served. Each face words these itself.
enum class SetupFailure {
    IqPastFamily,    // maxIq past the family's I and Q range
    AiPastFamily,    // maxAi past the family's input registers
    HoldPastFamily,  // maxHold (or MB_HOLD_REG's length) from HR_Start_Offset past the family's last register
    HoldPastVMemory, // on the S7-200s, maxHold words from HoldStart past the largest CPU's V memory
    UnitOutOfRange,  // unit past 247
    NoHoldArea,      // an S7-1200/1500 with no MB_HOLD_REG area while maxHold > 0
};

// None when the setup can be served.
std::optional<SetupFailure> checkSetup(const SlaveSetup &setup);

} // namespace tarnovel::sim
