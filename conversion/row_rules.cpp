#include "conversion/row_rules.h"

#include "conversion/number_rules.h"

namespace tarnovel {

float nextBitAddress(float x) {
    return detail::nextBitAddress(x, twoDecimalFraction(x));
}

float bitNumber(float x) {
    return static_cast<float>((static_cast<double>(x) - static_cast<double>(intPart(x))) * 10.0);
}

float registerOffset(double startAddress) {
    return static_cast<float>(40000.0 - intPart(startAddress / 2.0));
}

ConversionOutcome generateRows(AreaKind kind, std::string_view addressText, std::string_view startText,
                               AreaState &state) {
    switch (kind) {
    case AreaKind::VBit:
        return generateVBitRows(addressText, startText, state);
    case AreaKind::VWord:
        return generateWordRows(addressText, startText, state);
    case AreaKind::IBit:
    case AreaKind::QBit:
        break;
    }
    return generateBitRows(kind, addressText, state);
}

namespace detail {

float nextBitAddress(float x, double twoDecimalFraction) {
    const double step = twoDecimalFraction > 0.6 ? 0.3 : 0.1;
    return static_cast<float>(static_cast<double>(x) + step);
}

Checked<StartAddress> readStartAddress(std::string_view startText) {
    const auto start = parseDouble(startText);
    if (!start) {
        return isNumberText(startText) ? messages::kStartOutOfRange : messages::kStartNotNumber;
    }
    if (*start >= kWordLimit) {
        return messages::kStartOutOfRange;
    }
    // Below kWordLimit the whole part always fits in 32 bits.
    const auto whole = parseLong(intPart(*start)).value_or(0);
    return StartAddress{*start, whole % 2 == 0};
}

Checked<float> readAddress(std::string_view text) {
    const auto value = parseSingle(text);
    if (!value) {
        return isNumberText(text) ? messages::kAddressOutOfRange : messages::kAddressNotNumber;
    }
    return *value;
}

Checked<float> readBitAddress(std::string_view text) {
    const auto address = readAddress(text);
    if (const auto *message = std::get_if<std::string_view>(&address)) {
        return *message;
    }
    const float value = std::get<float>(address);
    if (oneDecimalFraction(value) > 0.7) {
        return messages::kWrongAddress;
    }
    // Row 8 can reach the next byte.
    if (static_cast<double>(intPart(value)) + 1.0 >= kBitByteLimit) {
        return messages::kAddressOutOfRange;
    }
    return value;
}

float shownBitAddress(float typed) {
    return parseSingle(formatFixed(typed, "0.0")).value_or(typed);
}

RowAddress nextRowAddress(float previous, double previousFraction) {
    const float next = nextBitAddress(previous, previousFraction);
    RowAddress row{next, formatFixedText(next, {1, 1})};
    row.value = parseSingle(row.text.view()).value_or(next);
    return row;
}

double registerOf(double byteNumber, const StartAddress &start, float offset) {
    const double whole = intPart(byteNumber);
    if (start.even) {
        return intPart(whole / 2.0) + 1.0 + offset;
    }
    return intPart((whole + 1.0) / 2.0) + offset;
}

} // namespace detail
} // namespace tarnovel
