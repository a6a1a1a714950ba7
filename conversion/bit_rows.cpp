// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion.h"
#include "conversion/number_rules.h"
#include "conversion/row_rules.h"

namespace tarnovel {

ConversionOutcome generateBitRows(AreaKind kind, std::string_view inputText, AreaState &state) {
    if (inputText.empty()) {
        return ConversionOutcome::fromFailure(Failure::EmptyAddress);
    }
    const bool coils = kind == AreaKind::QBit;
    state.offset = coils ? 0.0F : 10000.0F;

    const auto first = detail::readBitAddress(inputText);
    if (const auto *failure = failureOf(first)) {
        return ConversionOutcome::fromFailure(*failure);
    }
    state.plc[0] = std::get<float>(first);

    const auto rows = detail::bitRowAddresses(state.plc[0]);
    ConversionTable table;
    detail::placeBitRows(rows, state, table);
    for (std::size_t r = 0; r < kRowCount; ++r) {
        const float address = rows.counted[r];
        state.bit[r] = bitNumber(address);
        state.modbus[r] = static_cast<float>(intPart(static_cast<double>(intPart(address)) * 8.0) + 1.0 +
                                             state.offset + state.bit[r]);
        table[r].modbus = formatFixed(state.modbus[r], coils ? "00000" : "0");
    }
    return ConversionOutcome::fromTable(std::move(table));
}

} // namespace tarnovel
