// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/address_model.h"
#include "conversion/conversion.h"
#include "conversion/number_rules.h"
#include "conversion/row_rules.h"

namespace tarnovel {

ConversionOutcome generateWordRows(std::string_view vText, std::string_view startText, AreaState &state) {
    const auto opened = detail::openVArea(vText, startText, state);
    if (const auto *failure = failureOf(opened)) {
        return ConversionOutcome::fromFailure(*failure);
    }
    const std::uint32_t start = std::get<std::uint32_t>(opened);

    const auto first = detail::readWordAddress(vText);
    if (const auto *failure = failureOf(first)) {
        return ConversionOutcome::fromFailure(*failure);
    }
    const std::uint32_t word = std::get<std::uint32_t>(first);
    state.plc[0] = static_cast<float>(word);

    const double firstRegister = detail::vRegister(state.plc[0], start);
    if (firstRegister < 0.0) {
        return ConversionOutcome::fromFailure(Failure::AddressOutOfRange);
    }
    // Only a word that begins on a register's high byte has a register of its own.
    if (!isHighByte(word, start)) {
        return ConversionOutcome::fromFailure(Failure::WrongAddress);
    }

    ConversionTable table;
    state.modbus[0] = static_cast<float>(firstRegister);
    table[0].modbus = singleToText(state.modbus[0]);
    for (std::size_t r = 1; r < kRowCount; ++r) {
        const double previous = r == 1 ? state.plc[0] : parseDouble(table[r - 1].plc).value_or(0.0);
        state.plc[r] = static_cast<float>(previous + 2.0);
        state.modbus[r] = static_cast<float>(detail::vRegister(state.plc[r], start));
        table[r].plc = formatFixed(state.plc[r], "0");
        table[r].modbus = formatFixed(state.modbus[r], "0");
    }
    return ConversionOutcome::fromTable(std::move(table));
}

} // namespace tarnovel
