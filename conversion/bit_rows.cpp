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

    ConversionTable table;
    for (int r = 0; r < kRowCount; ++r) {
        if (r > 0) {
            const auto next = detail::nextRowAddress(state.plc[r - 1], twoDecimalFraction(state.plc[r - 1]));
            state.plc[r] = next.value;
            table[r].plc = next.text.view();
        }
        state.bit[r] = bitNumber(state.plc[r]);
        state.modbus[r] = static_cast<float>(intPart(static_cast<double>(intPart(state.plc[r])) * 8.0) + 1.0 +
                                             state.offset + state.bit[r]);
        table[r].modbus = formatFixed(state.modbus[r], area.pattern);
    }
    return ConversionOutcome::fromTable(std::move(table));
}

} // namespace tarnovel
