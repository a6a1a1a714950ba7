// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/value_decoding.h"

#include <cstdio>

namespace tarnovel::live {
namespace {

std::string hexRegister(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

} // namespace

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

namespace {

// IB n and QB n: bit n.0 is the byte's lowest bit.
std::optional<DecodedValue> decodeByteOfBits(const ModbusLocation &location, const ReadValues &values) {
    unsigned byte = 0;
    for (unsigned i = 0; i < location.count; ++i) {
        const auto bit = values.at(location.table, location.offset + i);
        if (!bit) {
            return std::nullopt;
        }
        byte |= (*bit != 0 ? 1U : 0U) << i;
    }
    char raw[8];
    std::snprintf(raw, sizeof raw, "0x%02X", byte);
    return DecodedValue{DataType::Byte, byte, raw};
}

} // namespace

std::optional<DecodedValue> decode(const AddressConversion &conversion, std::optional<DataType> type,
                                   const ReadValues &values) {
    const auto &[plc, location] = conversion;
    const auto first = values.at(location.table, location.offset);
    if (!first) {
        return std::nullopt;
    }
    if (!type) {
        type = naturalType(plc.area);
    }
    const AreaShape shape = areaShape(plc.area);
    if (!shape.memory && shape.table != ModbusTable::InputRegister) {
        if (shape.bytes == 1) {
            return decodeByteOfBits(location, values);
        }
        return DecodedValue{type, *first != 0 ? 1U : 0U, *first != 0 ? "0x1" : "0x0"};
    }
    if (shape.bytes == 0) {
        return DecodedValue{type, (*first >> *location.bit) & 1U, hexRegister(*first)};
    }
    if (shape.bytes == 1) {
        return DecodedValue{type, location.half == ByteHalf::High ? *first >> 8U : *first & 0xFFU,
                            hexRegister(*first)};
    }
    // The PLC's memory is big-endian: the first register holds the highest word.
    DecodedValue value{type, *first, hexRegister(*first)};
    for (std::int64_t i = 1; i < location.count; ++i) {
        const auto next = values.at(location.table, location.offset + i);
        if (!next) {
            return std::nullopt;
        }
        value.bits = value.bits << 16U | *next;
        value.raw += ' ';
        value.raw += hexRegister(*next);
    }
    return value;
}

} // namespace tarnovel::live
