#include "conversion/conversion.h"
#include "conversion/number_rules.h"
#include "conversion/row_rules.h"

namespace tarnovel {

ConversionOutcome generateWordRows(std::string_view vText, std::string_view startText, AreaState &state) {
    if (vText.empty()) {
        return ConversionOutcome::fromMessage(messages::kEnterVAddress);
    }
    if (startText.empty()) {
        return ConversionOutcome::fromMessage(messages::kEnterStartAddress);
    }
    const auto startRead = detail::readStartAddress(startText);
    if (const auto *message = std::get_if<std::string_view>(&startRead)) {
        return ConversionOutcome::fromMessage(*message);
    }
    const auto start = std::get<detail::StartAddress>(startRead);
    state.offset = registerOffset(start.value);

    const auto first = detail::readWordAddress(vText);
    if (const auto *message = std::get_if<std::string_view>(&first)) {
        return ConversionOutcome::fromMessage(*message);
    }
    const std::uint64_t word = std::get<std::uint64_t>(first);
    state.plc[0] = static_cast<float>(word);

    const double firstRegister = detail::registerOf(state.plc[0], start, state.offset);
    if (firstRegister < 0.0) {
        return ConversionOutcome::fromMessage(messages::kAddressOutOfRange);
    }
    if ((word % 2 == 0) != start.even) {
        return ConversionOutcome::fromMessage(messages::kWrongAddress);
    }

    ConversionTable table;
    state.modbus[0] = static_cast<float>(firstRegister);
    table[0].modbus = singleToText(state.modbus[0]);
    for (std::size_t r = 1; r < kRowCount; ++r) {
        const double previous = r == 1 ? state.plc[0] : parseDouble(table[r - 1].plc).value_or(0.0);
        state.plc[r] = static_cast<float>(previous + 2.0);
        state.modbus[r] = static_cast<float>(detail::registerOf(state.plc[r], start, state.offset));
        table[r].plc = formatFixed(state.plc[r], "0");
        table[r].modbus = formatFixed(state.modbus[r], "0");
    }
    return ConversionOutcome::fromTable(std::move(table));
}

} // namespace tarnovel
