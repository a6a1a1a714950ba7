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
    // Only the whole part counts (the register base takes intPart(S / 2)), so
    // take it from the digits themselves: 1.99…9 stays 1 and is odd.
    const auto start = readWholeNumber(startText);
    if (!start) {
        return messages::kStartNotNumber;
    }
    if (static_cast<double>(start->whole) >= kWordLimit) {
        return messages::kStartOutOfRange;
    }
    return StartAddress{static_cast<double>(start->whole), start->whole % 2 == 0};
}

namespace {

Checked<float> readAddress(std::string_view text) {
    const auto value = parseSingle(text);
    if (!value) {
        return isNumberText(text) ? messages::kAddressOutOfRange : messages::kAddressNotNumber;
    }
    return *value;
}

} // namespace

Checked<std::uint64_t> readWordAddress(std::string_view text) {
    const auto word = readWholeNumber(text);
    if (!word) {
        return messages::kAddressNotNumber;
    }
    // Row 8 is fourteen bytes on, and must still be a whole float.
    if (static_cast<double>(word->whole) + 2.0 * static_cast<double>(kRowCount - 1) >= kWordLimit) {
        return messages::kAddressOutOfRange;
    }
    // A word has no bit part: 100.6 would be word 100 or 101 depending on who asks.
    if (word->hasFraction) {
        return messages::kWrongAddress;
    }
    return word->whole;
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
