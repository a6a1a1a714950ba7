#include "conversion/conversion.h"
#include "conversion/number_rules.h"
#include "conversion/row_rules.h"

namespace tarnovel {
namespace {

struct BitArea {
    float offset;
    std::string_view pattern;
    std::string_view emptyMessage;
};

BitArea bitArea(AreaKind kind) {
    if (kind == AreaKind::QBit) {
        return {0.0F, "00000", messages::kEnterQAddress};
    }
    return {10000.0F, "0", messages::kEnterIAddress};
}

} // namespace

ConversionOutcome generateBitRows(AreaKind kind, std::string_view inputText, AreaState &state) {
    const BitArea area = bitArea(kind);
    if (inputText.empty()) {
        return ConversionOutcome::fromMessage(area.emptyMessage);
    }
    state.offset = area.offset;

    const auto first = detail::readBitAddress(inputText);
    if (const auto *message = std::get_if<std::string_view>(&first)) {
        return ConversionOutcome::fromMessage(*message);
    }
    state.plc[0] = std::get<float>(first);

    // Every row, row 1 too, is counted at the one-decimal address it stands for.
    const float shown = detail::shownBitAddress(state.plc[0]);
    ConversionTable table;
    for (std::size_t r = 0; r < kRowCount; ++r) {
        if (r > 0) {
            const float previous = r == 1 ? shown : state.plc[r - 1];
            const auto next = detail::nextRowAddress(previous, twoDecimalFraction(previous));
            state.plc[r] = next.value;
            table[r].plc = next.text.view();
        }
        const float address = r == 0 ? shown : state.plc[r];
        state.bit[r] = bitNumber(address);
        state.modbus[r] = static_cast<float>(intPart(static_cast<double>(intPart(address)) * 8.0) + 1.0 +
                                             state.offset + state.bit[r]);
        table[r].modbus = formatFixed(state.modbus[r], area.pattern);
    }
    return ConversionOutcome::fromTable(std::move(table));
}

} // namespace tarnovel
