// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes through the address and reference parsers: nothing may
// crash, and every text they accept must come back from its canonical form.
// With a type, what converts holds that type and starts where the address does.
#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "fuzz/require.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tarnovel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // The first four bytes, where there are, pick the start address, the
    // family and, for the S7-1200/1500, MB_HOLD_REG's memory and HR_Start_Offset.
    ModbusSettings settings;
    std::string_view text = input;
    if (size >= 4) {
        settings.start = static_cast<std::uint32_t>(data[0] | data[1] << 8U) % 20480U;
        settings.family = kFamilies[data[2] % kFamilies.size()];
        if (isTia(settings.family)) {
            settings.memory = data[3] % 2 == 0 ? HeldMemory::DB : HeldMemory::M;
            settings.block = settings.memory == HeldMemory::DB ? 10 : 0;
            settings.holdOffset = data[3] / 2U;
        }
        text = input.substr(4);
    }
    const CpuFamily family = settings.family;

    const auto plc = parsePlcAddress(text, family);
    if (const auto *address = std::get_if<PlcAddress>(&plc)) {
        const auto again = parsePlcAddress(plcText(*address, family), family);
        require(std::get_if<PlcAddress>(&again) && std::get<PlcAddress>(again) == *address,
                "a PLC address comes back from its canonical text", input);
        const auto location = locate(*address, settings);
        if (const auto *where = std::get_if<ModbusLocation>(&location)) {
            require(where->offset + where->count - 1 <= kLastProtocolAddress, "located within Modbus", input);
        }
    }

    const auto reference = parseReference(text);
    if (const auto *parsed = std::get_if<ModbusReference>(&reference)) {
        const auto again = parseReference(referenceText(*parsed));
        require(std::get_if<ModbusReference>(&again) && std::get<ModbusReference>(again) == *parsed,
                "a reference comes back from its 6-digit text", input);
    }

    const auto conversion = convertAddress(text, settings);
    if (const auto *converted = std::get_if<AddressConversion>(&conversion)) {
        const auto again = convertAddress(plcText(converted->plc, family), settings);
        require(std::get_if<AddressConversion>(&again) &&
                    std::get<AddressConversion>(again).location == converted->location,
                "the converted PLC address has the same location", input);
    }

    const auto area = parseHoldArea(text, family);
    if (const auto *parsed = std::get_if<HoldArea>(&area)) {
        require(!isTia(family) || parsed->memory != HeldMemory::V, "MB_HOLD_REG lies in M or a DB", input);
    }

    const auto typed = splitTypeSuffix(text);
    const auto withType = convertTyped(typed.address, typed.type, settings);
    if (const auto *converted = std::get_if<AddressConversion>(&withType)) {
        require(!typed.type || holds(converted->plc.area, *typed.type), "the area holds the type", input);
        const auto untyped = convertAddress(typed.address, settings);
        require(std::get_if<AddressConversion>(&untyped) &&
                    std::get<AddressConversion>(untyped).location.offset == converted->location.offset,
                "a type keeps the address's first register or bit", input);
        require(converted->location.offset + converted->location.count - 1 <= kLastProtocolAddress,
                "a typed span stays within Modbus", input);
    }
    return 0;
}
