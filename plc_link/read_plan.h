// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnovel::plc {

// What the PLC's slave library takes in one request.
inline constexpr std::uint32_t kMostRegisters = 120;
inline constexpr std::uint32_t kMostBits = 1920;

struct ReadRequest {
    ModbusTable table = ModbusTable::HoldingRegister;
    std::uint32_t offset = 0; // the first protocol address
    std::uint32_t count = 0;  // bits or registers

    friend bool operator==(const ReadRequest &, const ReadRequest &) = default;
};

// Few requests that read every location whole: per table, each request
// starts at the lowest location not yet read and takes every later one that
// ends within the request limit. Addresses between two wanted ones are read
// along; V memory and the I/O images have no holes. Locations below the
// start address or past the protocol range are left out.
std::vector<ReadRequest> planReads(const std::vector<ModbusLocation> &locations);

// The request's locations in two halves, each planned again, for a slave
// that refused the whole with exception 02 although some of it may be
// readable. Empty when the request holds a single location.
std::vector<ReadRequest> splitRead(const ReadRequest &request, const std::vector<ModbusLocation> &locations);

// The bits and registers that came back, by table and protocol address.
class ReadValues {
  public:
    void storeBits(ModbusTable table, std::uint32_t offset, const std::vector<std::uint8_t> &bits);
    void storeRegisters(ModbusTable table, std::uint32_t offset, const std::vector<std::uint16_t> &registers);
    std::optional<std::uint16_t> at(ModbusTable table, std::int64_t offset) const;

  private:
    std::map<std::pair<ModbusTable, std::int64_t>, std::uint16_t> m_values;
};

// A PLC address's value in its own terms, and what was read for it.
struct DecodedValue {
    std::string value; // 1; 200; "INT -2, WORD 65534"; "DINT 100000, REAL 1.401298e-40"
    std::string raw;   // the bit or registers in hex: 0x1, or 0x0001 0x86A0
};

// Empty when a bit or register of the address was not read.
std::optional<DecodedValue> decode(const AddressConversion &conversion, const ReadValues &values);

} // namespace tarnovel::plc
