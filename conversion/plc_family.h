// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Siemens' small PLCs as data: what each one's Modbus slave maps, its
// largest request and the notation its programming tool writes.
namespace tarnovel {

enum class CpuFamily { S7_200, Smart, S7_1200, S7_1500 };

inline constexpr std::array<CpuFamily, 4> kFamilies = {CpuFamily::S7_200, CpuFamily::Smart,
                                                       CpuFamily::S7_1200, CpuFamily::S7_1500};

// What a family's slave maps: I and Q bytes, input-register bytes (AIW or
// IW), and holding registers, each up to and including the last.
struct FamilyLimits {
    std::uint32_t lastBitByte;
    std::uint32_t lastAnalogByte;
    std::int64_t lastHoldingOffset;
};

struct FamilyMap {
    std::string_view name;  // as the command line takes it: "s7-200", "smart", "s7-1200", "s7-1500"
    std::string_view title; // "S7-200 SMART"
    std::string_view slave; // the slave's own name: "MB_SERVER"
    bool tia;               // TIA Portal's areas and notation: %I0.0, %IW64, %MW100, %DB10.DBW20
    FamilyLimits limits;
    std::uint32_t mostRegisters; // read or written in one request
    std::uint32_t mostBits;
    bool lreal;     // has LREAL
    bool longWhole; // has LINT, ULINT and LWORD
};

const FamilyMap &familyMap(CpuFamily family);

// "smart", "s7-200", "s7-1200" or "s7-1500", in any case.
std::optional<CpuFamily> familyNamed(std::string_view name);

inline FamilyLimits familyLimits(CpuFamily family) {
    return familyMap(family).limits;
}

inline bool isTia(CpuFamily family) {
    return familyMap(family).tia;
}

} // namespace tarnovel
