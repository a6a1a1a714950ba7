#include "conversion/conversion.h"
#include "conversion/number_rules.h"
#include "conversion/row_rules.h"

namespace tarnovel {

ConversionOutcome generateVBitRows(std::string_view vText, std::string_view startText, AreaState &state) {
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

    const auto first = detail::readBitAddress(vText);
    if (const auto *message = std::get_if<std::string_view>(&first)) {
        return ConversionOutcome::fromMessage(*message);
    }
    state.plc[0] = std::get<float>(first);

    // Every row, row 1 too, is counted at the one-decimal address it stands for.
    const float shown = detail::shownBitAddress(state.plc[0]);
    ConversionTable table;
    double fraction = 0.0;
    for (std::size_t r = 0; r < kRowCount; ++r) {
        if (r > 0) {
            const float previous = r == 1 ? shown : state.plc[r - 1];
            const auto next = detail::nextRowAddress(previous, fraction);
            state.plc[r] = next.value;
            table[r].plc = next.text.view();
        }
        const float address = r == 0 ? shown : state.plc[r];
        const float byteNumber = intPart(address);
        const bool highByte = (parseLong(byteNumber).value_or(0) % 2 == 0) == start.even;
        fraction = twoDecimalFraction(address);
        double suffix = 0.0;
        if (highByte) {
            state.bit[r] = static_cast<float>(8.0 + fraction * 10.0);
            suffix = state.bit[r] / 100.0;
        } else {
            state.bit[r] = static_cast<float>(fraction);
            suffix = state.bit[r] / 10.0;
        }
        const double result = detail::registerOf(byteNumber, start, state.offset) + suffix;
        // Beyond this the float loses the bit number in the last decimal.
        if (result < 0.0 || result >= kVBitResultLimit) {
            return ConversionOutcome::fromMessage(messages::kAddressOutOfRange);
        }
        state.modbus[r] = static_cast<float>(result);
        table[r].modbus = formatFixed(state.modbus[r], "0.00");
    }
    return ConversionOutcome::fromTable(std::move(table));
}

} // namespace tarnovel
