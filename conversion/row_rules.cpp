// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/row_rules.h"

#include "conversion/address_model.h"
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
    // A paste can bring blanks along; they are not part of the address.
    addressText = trimBlanks(addressText);
    startText = trimBlanks(startText);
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

namespace {

// Only the whole part counts (the register base takes intPart(S / 2)), so it
// comes from the digits themselves: 1.99…9 stays 1 and is odd.
Result<std::uint32_t> readStartAddress(std::string_view startText) {
    const auto start = readWholeNumber(startText);
    if (!start) {
        return Failure::StartNotNumber;
    }
    if (static_cast<double>(start->whole) >= kWordLimit) {
        return Failure::StartOutOfRange;
    }
    return static_cast<std::uint32_t>(start->whole);
}

} // namespace

Result<std::uint32_t> openVArea(std::string_view vText, std::string_view startText, AreaState &state) {
    if (vText.empty()) {
        return Failure::EmptyAddress;
    }
    if (startText.empty()) {
        return Failure::EmptyStart;
    }
    const auto start = readStartAddress(startText);
    if (const auto *failure = failureOf(start)) {
        return *failure;
    }
    state.offset = registerOffset(std::get<std::uint32_t>(start));
    return start;
}

Result<float> readBitAddress(std::string_view text) {
    const auto value = parseSingle(text);
    if (!value) {
        return isNumberText(text) ? Failure::AddressOutOfRange : Failure::AddressNotNumber;
    }
    if (oneDecimalFraction(*value) > 0.7) {
        return Failure::WrongAddress;
    }
    // Row 8 can reach the next byte.
    if (static_cast<double>(intPart(*value)) + 1.0 >= kBitByteLimit) {
        return Failure::AddressOutOfRange;
    }
    return *value;
}

Result<std::uint32_t> readWordAddress(std::string_view text) {
    const auto word = readWholeNumber(text);
    if (!word) {
        return Failure::AddressNotNumber;
    }
    // Row 8 is fourteen bytes on, and must still be a whole float.
    if (static_cast<double>(word->whole) + 2.0 * static_cast<double>(kRowCount - 1) >= kWordLimit) {
        return Failure::AddressOutOfRange;
    }
    // A word has no bit part: 100.6 would be word 100 or 101 depending on who asks.
    if (word->hasFraction) {
        return Failure::WrongAddress;
    }
    return static_cast<std::uint32_t>(word->whole);
}

BitRowAddresses bitRowAddresses(float typed) {
    BitRowAddresses rows;
    rows.counted[0] = parseSingle(formatFixed(typed, "0.0")).value_or(typed);
    for (std::size_t r = 1; r < kRowCount; ++r) {
        const float previous = rows.counted[r - 1];
        const float next = nextBitAddress(previous, twoDecimalFraction(previous));
        rows.shown[r] = formatFixedText(next, {1, 1});
        rows.counted[r] = parseSingle(rows.shown[r].view()).value_or(next);
    }
    return rows;
}

void placeBitRows(const BitRowAddresses &rows, AreaState &state, ConversionTable &table) {
    for (std::size_t r = 1; r < kRowCount; ++r) {
        state.plc[r] = rows.counted[r];
        table[r].plc = rows.shown[r].view();
    }
}

double vRegister(float byteNumber, std::uint32_t start) {
    return 40001.0 + static_cast<double>(vRegisterOffset(static_cast<std::int64_t>(byteNumber), start));
}

} // namespace detail
} // namespace tarnovel
