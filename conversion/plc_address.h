// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
AreaShape areaShape(PlcArea area);

} // namespace tarnovel
