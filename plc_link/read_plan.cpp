// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/read_plan.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>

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
    // Each location's first and last address, by table, in order.
    std::map<ModbusTable, std::vector<std::pair<std::int64_t, std::int64_t>>> spans;
    for (const auto &location : locations) {
        const std::int64_t last = location.offset + location.count - 1;
        if (location.offset >= 0 && last <= kLastProtocolAddress) {
            spans[location.table].emplace_back(location.offset, last);
        }
    }
    std::vector<ReadRequest> requests;
    for (auto &[table, wanted] : spans) {
        std::sort(wanted.begin(), wanted.end());
        const std::int64_t most = isBitTable(table) ? kMostBits : kMostRegisters;
        ReadRequest *open = nullptr;
        for (const auto &[first, last] : wanted) {
            // A location is read whole by one request: a VD's two registers
            // never come from two replies.
            if (open != nullptr && last < static_cast<std::int64_t>(open->offset) + most) {
                open->count = std::max(open->count, static_cast<std::uint32_t>(last - open->offset + 1));
                continue;
            }
            requests.push_back(
                {table, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - first + 1)});
            open = &requests.back();
        }
    }
    return requests;
}

std::vector<ReadRequest> splitRead(const ReadRequest &request, const std::vector<ModbusLocation> &locations) {
    std::vector<ModbusLocation> inside;
    for (const auto &location : locations) {
        if (location.table == request.table && location.offset >= request.offset &&
            location.offset + location.count <= static_cast<std::int64_t>(request.offset) + request.count) {
            inside.push_back(location);
        }
    }
    std::sort(inside.begin(), inside.end(),
              [](const ModbusLocation &a, const ModbusLocation &b) { return a.offset < b.offset; });
    if (inside.size() < 2) {
        return {};
    }
    // Halves by location, each planned on its own; locations at one address
    // stay together, so each half holds fewer than the whole.
    const auto sameAddress = [](auto at) { return at->offset == std::prev(at)->offset; };
    auto middle = inside.begin() + static_cast<std::ptrdiff_t>(inside.size() / 2);
    while (middle != inside.end() && sameAddress(middle)) {
        ++middle;
    }
    if (middle == inside.end()) {
        middle = inside.begin() + static_cast<std::ptrdiff_t>(inside.size() / 2);
        while (middle != inside.begin() && sameAddress(middle)) {
            --middle;
        }
    }
    if (middle == inside.begin()) {
        return {};
    }
    auto halves = planReads({inside.begin(), middle});
    const auto second = planReads({middle, inside.end()});
    halves.insert(halves.end(), second.begin(), second.end());
    return halves;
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
    return DecodedValue{std::to_string(byte), raw};
}

} // namespace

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
    case PlcArea::IB:
    case PlcArea::QB:
        return decodeByteOfBits(location, values);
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
