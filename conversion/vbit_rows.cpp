// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/address_model.h"
#include "conversion/conversion.h"
#include "conversion/number_rules.h"
#include "conversion/row_rules.h"

namespace tarnovel {

ConversionOutcome generateVBitRows(std::string_view vText, std::string_view startText, AreaState &state) {
    const auto opened = detail::openVArea(vText, startText, state);
    if (const auto *failure = failureOf(opened)) {
        return ConversionOutcome::fromFailure(*failure);
    }
    const std::uint32_t start = std::get<std::uint32_t>(opened);

    const auto first = detail::readBitAddress(vText);
    if (const auto *failure = failureOf(first)) {
        return ConversionOutcome::fromFailure(*failure);
    }
    state.plc[0] = std::get<float>(first);

    const auto rows = detail::bitRowAddresses(state.plc[0]);
    ConversionTable table;
    detail::placeBitRows(rows, state, table);
    for (std::size_t r = 0; r < kRowCount; ++r) {
        const float address = rows.counted[r];
        const float byteNumber = intPart(address);
        const double fraction = twoDecimalFraction(address);
        double suffix = 0.0;
        if (isHighByte(static_cast<std::int64_t>(byteNumber), start)) {
            state.bit[r] = static_cast<float>(8.0 + fraction * 10.0);
            suffix = state.bit[r] / 100.0;
        } else {
            state.bit[r] = static_cast<float>(fraction);
            suffix = state.bit[r] / 10.0;
        }
        const double result = detail::vRegister(byteNumber, start) + suffix;
        // Beyond this the float loses the bit number in the last decimal.
        if (result < 0.0 || result >= kVBitResultLimit) {
            return ConversionOutcome::fromFailure(Failure::AddressOutOfRange);
        }
        state.modbus[r] = static_cast<float>(result);
        table[r].modbus = formatFixed(state.modbus[r], "0.00");
    }
    return ConversionOutcome::fromTable(std::move(table));
}

} // namespace tarnovel
