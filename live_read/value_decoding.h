// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnovel::live {

// The bits and registers that came back, by table and protocol address.
class ReadValues {
  public:
    void storeBits(ModbusTable table, std::uint32_t offset, const std::vector<std::uint8_t> &bits);
    void storeRegisters(ModbusTable table, std::uint32_t offset, const std::vector<std::uint16_t> &registers);
    std::optional<std::uint16_t> at(ModbusTable table, std::int64_t offset) const;

  private:
    std::map<std::pair<ModbusTable, std::int64_t>, std::uint16_t> m_values;
};

// A PLC address's value as read: its bits, and the type to show them as.
struct DecodedValue {
    std::optional<DataType> type; // none for a VD without one, shown as DINT and REAL
    std::uint64_t bits = 0;       // a bit, a byte, or the registers, the first one highest
    std::string raw;              // the bit or registers in hex: 0x1, or 0x0001 0x86A0
};

// With `type` given or the area's own; empty when a bit or register of the
// address was not read. The type must be one the area holds.
std::optional<DecodedValue> decode(const AddressConversion &conversion, std::optional<DataType> type,
                                   const ReadValues &values);

} // namespace tarnovel::live
