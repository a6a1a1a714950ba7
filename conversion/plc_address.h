// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// A PLC address and the Modbus table its area lies in.
namespace tarnovel {

// IB and QB are the eight bits I n.0 to I n.7 (Q n.0 to Q n.7) as one location.
// IW and ID are the S7-1200/1500's input registers; M and DB are theirs when
// MB_HOLD_REG points there, as V is the S7-200's holding memory.
enum class PlcArea { I, Q, AIW, VBit, VB, VW, VD, IB, QB, IW, ID, MBit, MB, MW, MD, DBX, DBB, DBW, DBD };

struct PlcAddress {
    PlcArea area = PlcArea::VW;
    std::uint32_t byte = 0;  // the byte number; AIW and VW name their first byte
    std::uint8_t bit = 0;    // I, Q, V, M and DBX bits only
    std::uint16_t block = 0; // the DB's number, for the DB areas

    friend bool operator==(const PlcAddress &, const PlcAddress &) = default;
};

enum class ModbusTable { Coil, DiscreteInput, InputRegister, HoldingRegister };

// The memory behind the holding registers: V on the S7-200 families; M or a
// global DB, as MB_HOLD_REG names it, on the S7-1200/1500.
enum class HeldMemory { V, M, DB };

// How an area meets Modbus: its table, and its size in bytes (0 for a bit).
struct AreaShape {
    ModbusTable table = ModbusTable::HoldingRegister;
    std::uint8_t bytes = 0;
    std::optional<HeldMemory> memory; // the holding areas' memory
};

// In PlcArea's order. Inline: every address of a long stream is shaped.
inline constexpr std::array<AreaShape, 19> kAreaShapes = {{
    {ModbusTable::DiscreteInput, 0, std::nullopt},     // I
    {ModbusTable::Coil, 0, std::nullopt},              // Q
    {ModbusTable::InputRegister, 2, std::nullopt},     // AIW
    {ModbusTable::HoldingRegister, 0, HeldMemory::V},  // VBit
    {ModbusTable::HoldingRegister, 1, HeldMemory::V},  // VB
    {ModbusTable::HoldingRegister, 2, HeldMemory::V},  // VW
    {ModbusTable::HoldingRegister, 4, HeldMemory::V},  // VD
    {ModbusTable::DiscreteInput, 1, std::nullopt},     // IB
    {ModbusTable::Coil, 1, std::nullopt},              // QB
    {ModbusTable::InputRegister, 2, std::nullopt},     // IW
    {ModbusTable::InputRegister, 4, std::nullopt},     // ID
    {ModbusTable::HoldingRegister, 0, HeldMemory::M},  // MBit
    {ModbusTable::HoldingRegister, 1, HeldMemory::M},  // MB
    {ModbusTable::HoldingRegister, 2, HeldMemory::M},  // MW
    {ModbusTable::HoldingRegister, 4, HeldMemory::M},  // MD
    {ModbusTable::HoldingRegister, 0, HeldMemory::DB}, // DBX
    {ModbusTable::HoldingRegister, 1, HeldMemory::DB}, // DBB
    {ModbusTable::HoldingRegister, 2, HeldMemory::DB}, // DBW
    {ModbusTable::HoldingRegister, 4, HeldMemory::DB}, // DBD
}};

static_assert(kAreaShapes.size() == static_cast<std::size_t>(PlcArea::DBD) + 1);

inline const AreaShape &areaShape(PlcArea area) {
    return kAreaShapes[static_cast<std::size_t>(area)];
}

} // namespace tarnovel
