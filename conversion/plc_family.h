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
    bool tia;               // TIA Portal's areas and notation: %I0.0, %IW64, %MW100, %DB10.DBW20
    FamilyLimits limits;
    std::uint32_t mostRegisters; // read or written in one request
    std::uint32_t mostBits;
    bool lreal;              // has LREAL
    bool longWhole;          // has LINT, ULINT and LWORD
    std::uint32_t lastVByte; // the V memory of the family's largest CPU; 0 without V memory
};

// Sources in docs/modbus-families.md. The S7-200 manual ends the 6-digit
// holding range at 465536, the others at 465535; V memory ends at VB10239
// on the CPU 224XP and 226, at VB20479 on the largest SMART CPUs. MB_SERVER's largest reads
// are Modbus's own: 125 registers and 2000 bits. Inline: a long stream asks
// for its family on every address.
inline constexpr std::array<FamilyMap, 4> kFamilyMaps = {{
    {"s7-200", "S7-200", false, {15, 62, 65535}, 120, 1920, false, false, 10239},
    {"smart", "S7-200 SMART", false, {31, 110, 65534}, 120, 1920, false, false, 20479},
    {"s7-1200", "S7-1200", true, {1023, 1022, 65534}, 125, 2000, true, false, 0},
    {"s7-1500", "S7-1500", true, {1023, 1022, 65534}, 125, 2000, true, true, 0},
}};

inline const FamilyMap &familyMap(CpuFamily family) {
    return kFamilyMaps[static_cast<std::size_t>(family)];
}

// "smart", "s7-200", "s7-1200" or "s7-1500", in any case.
std::optional<CpuFamily> familyNamed(std::string_view name);

inline FamilyLimits familyLimits(CpuFamily family) {
    return familyMap(family).limits;
}

inline bool isTia(CpuFamily family) {
    return familyMap(family).tia;
}

} // namespace tarnovel
