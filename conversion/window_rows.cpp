// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/window_rows.h"

#include "conversion/number_rules.h"

#include <cmath>

namespace tarnovel {
namespace {

template <typename T> using InputResult = std::variant<T, InputFailure>;

template <typename T> const InputFailure *inputFailureOf(const InputResult<T> &result) {
    return std::get_if<InputFailure>(&result);
}

// Only the whole part counts, read from the digits themselves: 1.99…9 is 1.
InputResult<std::uint32_t> readStart(std::string_view text) {
    if (text.empty()) {
        return InputFailure::EmptyStart;
    }
    const auto start = readWholeNumber(text);
    if (!start) {
        return InputFailure::StartNotNumber;
    }
    if (start->whole >= kWordLimit) {
        return InputFailure::StartOutOfRange;
    }
    return static_cast<std::uint32_t>(start->whole);
}

// A typed byte.bit address, read at one decimal as the window shows it:
// 0.74 is bit 7, and 0.75 is refused as bit 8. Row 8 may reach the next byte.
InputResult<PlcAddress> readBitAddress(PlcArea area, std::string_view text) {
    const auto value = parseSingle(text);
    if (!value) {
        return isNumberText(text) ? InputFailure::AddressOutOfRange : InputFailure::AddressNotNumber;
    }
    if (fractionTenths(*value) > 7) {
        return InputFailure::WrongAddress;
    }
    if (static_cast<double>(std::floor(*value)) + 1.0 >= kBitByteLimit) {
        return InputFailure::AddressOutOfRange;
    }
    const Tenths shown = tenthsOf(*value);
    if (shown.tenth > 7) {
        return InputFailure::WrongAddress;
    }
    return PlcAddress{area, static_cast<std::uint32_t>(shown.whole), static_cast<std::uint8_t>(shown.tenth)};
}

// A V word: a whole number whose value, parity and fraction come from one reading.
InputResult<PlcAddress> readWordAddress(std::string_view text, std::uint32_t start) {
    const auto word = readWholeNumber(text);
    if (!word) {
        return InputFailure::AddressNotNumber;
    }
    // Row 8 is fourteen bytes on.
    if (word->whole + 2 * (kRowCount - 1) >= kWordLimit) {
        return InputFailure::AddressOutOfRange;
    }
    // A word has no bit part: 100.6 would be word 100 or 101 depending on who asks.
    if (word->hasFraction) {
        return InputFailure::WrongAddress;
    }
    const PlcAddress address{PlcArea::VW, static_cast<std::uint32_t>(word->whole), 0};
    if (40001 + vRegisterOffset(address.byte, start) < 0) {
        return InputFailure::AddressOutOfRange;
    }
    // Only a word that begins on a register's high byte has a register of its own.
    if (!isHighByte(address.byte, start)) {
        return InputFailure::WrongAddress;
    }
    return address;
}

// The address of row 1, and the start address for the V areas.
struct FirstRow {
    PlcAddress address;
    std::uint32_t start = 0;
};

InputResult<FirstRow> readFirstRow(AreaKind kind, std::string_view addressText, std::string_view startText) {
    if (addressText.empty()) {
        return InputFailure::EmptyAddress;
    }
    if (kind == AreaKind::IBit || kind == AreaKind::QBit) {
        const auto address = readBitAddress(kind == AreaKind::IBit ? PlcArea::I : PlcArea::Q, addressText);
        if (const auto *failure = inputFailureOf(address)) {
            return *failure;
        }
        return FirstRow{std::get<PlcAddress>(address), 0};
    }
    const auto start = readStart(startText);
    if (const auto *failure = inputFailureOf(start)) {
        return *failure;
    }
    const std::uint32_t startByte = std::get<std::uint32_t>(start);
    const auto address = kind == AreaKind::VWord ? readWordAddress(addressText, startByte)
                                                 : readBitAddress(PlcArea::VBit, addressText);
    if (const auto *failure = inputFailureOf(address)) {
        return *failure;
    }
    return FirstRow{std::get<PlcAddress>(address), startByte};
}

std::string plcCellText(const PlcAddress &address) {
    const std::string byte = std::to_string(address.byte);
    return address.area == PlcArea::VW ? byte : byte + "." + std::to_string(address.bit);
}

// Coils keep five digits; a V bit adds its bit within the register as two
// decimals. The reference is never negative here: words below 40001 and V
// bits below 0 are refused before any row is made.
std::string modbusCellText(const AddressConversion &conversion) {
    const auto &[plc, location] = conversion;
    const auto reference = static_cast<std::uint32_t>(referenceNumber(location));
    if (plc.area == PlcArea::VBit) {
        return referenceText(reference, 1, location.bit.value_or(0));
    }
    return referenceText(reference, plc.area == PlcArea::Q ? 5 : 1);
}

} // namespace

WindowOutcome windowRows(AreaKind kind, std::string_view addressText, std::string_view startText) {
    // A paste can bring blanks along; they are not part of the address.
    const auto first = readFirstRow(kind, trimBlanks(addressText), trimBlanks(startText));
    if (const auto *failure = inputFailureOf(first)) {
        return WindowOutcome::fromFailure(*failure);
    }
    const auto &[address, start] = std::get<FirstRow>(first);
    const ModbusSettings settings{start, CpuFamily::Smart};
    WindowTable table;
    for (std::size_t r = 0; r < kRowCount; ++r) {
        WindowRow &row = table[r];
        row.conversion.plc = std::get<PlcAddress>(advance(address, static_cast<std::uint32_t>(r)));
        row.conversion.location = placeWithWarnings(row.conversion.plc, settings);
        const std::int64_t reference = referenceNumber(row.conversion.location);
        if (kind == AreaKind::VBit && (reference < 0 || reference >= kVBitReferenceLimit)) {
            return WindowOutcome::fromFailure(InputFailure::AddressOutOfRange);
        }
        if (r > 0) {
            row.plc = plcCellText(row.conversion.plc);
        }
        row.modbus = modbusCellText(row.conversion);
    }
    return WindowOutcome::fromTable(std::move(table));
}

} // namespace tarnovel
