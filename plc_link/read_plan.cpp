// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/read_plan.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <set>

namespace tarnovel::plc {
namespace {

bool isBitTable(ModbusTable table) {
    return table == ModbusTable::Coil || table == ModbusTable::DiscreteInput;
}

std::string hexRegister(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string shortestFloat(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

} // namespace

std::vector<ReadRequest> planReads(const std::vector<ModbusLocation> &locations) {
    std::map<ModbusTable, std::set<std::int64_t>> wanted;
    for (const auto &location : locations) {
        for (std::int64_t i = 0; i < location.count; ++i) {
            if (location.offset >= 0 && location.offset + i <= kLastProtocolAddress) {
                wanted[location.table].insert(location.offset + i);
            }
        }
    }
    std::vector<ReadRequest> requests;
    for (const auto &[table, offsets] : wanted) {
        const std::int64_t most = isBitTable(table) ? kMostBits : kMostRegisters;
        ReadRequest *open = nullptr;
        for (const std::int64_t offset : offsets) {
            if (open != nullptr && offset < static_cast<std::int64_t>(open->offset) + most) {
                open->count = static_cast<std::uint32_t>(offset - open->offset + 1);
                continue;
            }
            requests.push_back({table, static_cast<std::uint32_t>(offset), 1});
            open = &requests.back();
        }
    }
    return requests;
}

void ReadValues::storeBits(ModbusTable table, std::uint32_t offset, const std::vector<std::uint8_t> &bits) {
    for (std::size_t i = 0; i < bits.size(); ++i) {
        m_values[{table, offset + static_cast<std::int64_t>(i)}] = bits[i] != 0 ? 1 : 0;
    }
}

void ReadValues::storeRegisters(ModbusTable table, std::uint32_t offset,
                                const std::vector<std::uint16_t> &registers) {
    for (std::size_t i = 0; i < registers.size(); ++i) {
        m_values[{table, offset + static_cast<std::int64_t>(i)}] = registers[i];
    }
}

std::optional<std::uint16_t> ReadValues::at(ModbusTable table, std::int64_t offset) const {
    const auto found = m_values.find({table, offset});
    if (found == m_values.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<DecodedValue> decode(const AddressConversion &conversion, const ReadValues &values) {
    const auto &[plc, location] = conversion;
    const auto first = values.at(location.table, location.offset);
    if (!first) {
        return std::nullopt;
    }
    switch (plc.area) {
    case PlcArea::I:
    case PlcArea::Q:
        return DecodedValue{std::to_string(*first), *first != 0 ? "0x1" : "0x0"};
    case PlcArea::VBit:
        return DecodedValue{std::to_string((*first >> *location.bit) & 1U), hexRegister(*first)};
    case PlcArea::VB: {
        const unsigned byte = location.half == ByteHalf::High ? *first >> 8U : *first & 0xFFU;
        return DecodedValue{std::to_string(byte), hexRegister(*first)};
    }
    case PlcArea::AIW:
    case PlcArea::VW:
        return DecodedValue{"INT " + std::to_string(static_cast<std::int16_t>(*first)) + ", WORD " +
                                std::to_string(*first),
                            hexRegister(*first)};
    case PlcArea::VD:
        break;
    }
    // V memory is big-endian: the first register holds the high word.
    const auto second = values.at(location.table, location.offset + 1);
    if (!second) {
        return std::nullopt;
    }
    const std::uint32_t bits = static_cast<std::uint32_t>(*first) << 16U | *second;
    return DecodedValue{"DINT " + std::to_string(static_cast<std::int32_t>(bits)) + ", REAL " +
                            shortestFloat(std::bit_cast<float>(bits)),
                        hexRegister(*first) + " " + hexRegister(*second)};
}

} // namespace tarnovel::plc
