// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/failure.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

// Turns a typed PLC address into eight rows of PLC and Modbus addresses.
namespace tarnovel {

enum class AreaKind { VBit, VWord, IBit, QBit };

inline constexpr std::size_t kRowCount = 8;

// Kept per conversion window for its whole life. Index 0 is row 1.
struct AreaState {
    std::array<float, kRowCount> plc{};
    std::array<float, kRowCount> modbus{};
    std::array<float, kRowCount> bit{};
    float offset = 0.0F;
};

// Row 1's PLC text stays empty: row 1's PLC cell is the input field itself.
struct AddressRow {
    std::string plc;
    std::string modbus;

    friend bool operator==(const AddressRow &, const AddressRow &) = default;
};

using ConversionTable = std::array<AddressRow, kRowCount>;

// Either the eight rows or the reason the window shows a message instead;
// never both.
class ConversionOutcome {
  public:
    static ConversionOutcome fromTable(ConversionTable table) { return ConversionOutcome(std::move(table)); }
    static ConversionOutcome fromFailure(Failure failure) { return ConversionOutcome(failure); }

    bool isTable() const { return std::holds_alternative<ConversionTable>(m_value); }
    const ConversionTable &table() const { return std::get<ConversionTable>(m_value); }
    Failure failure() const { return std::get<Failure>(m_value); }

  private:
    explicit ConversionOutcome(std::variant<ConversionTable, Failure> value) : m_value(std::move(value)) {}

    std::variant<ConversionTable, Failure> m_value;
};

// Where a float still holds every row exactly. Bit addresses stop at byte
// 2^19, beyond which one-decimal stepping skips bits; words and start
// addresses stop at 2^24, the last integer a float holds; a V bit result
// keeps its two decimals below register 2^17.
inline constexpr double kBitByteLimit = 524288.0;
inline constexpr double kWordLimit = 16777216.0;
inline constexpr double kVBitResultLimit = 131072.0;

// The bit address after x: bit 7 rolls over to bit 0 of the next byte.
float nextBitAddress(float x);

// (x - intPart(x)) * 10: the bit part of a byte.bit address as a number.
float bitNumber(float x);

// The register base for communication start address s: 40000 - intPart(s / 2).
float registerOffset(double startAddress);

ConversionOutcome generateBitRows(AreaKind kind, std::string_view inputText, AreaState &state);
ConversionOutcome generateWordRows(std::string_view vText, std::string_view startText, AreaState &state);
ConversionOutcome generateVBitRows(std::string_view vText, std::string_view startText, AreaState &state);

// The Generate action of the window for `kind`, on the field texts as they
// stand, blanks around them included; I and Q have no start address.
ConversionOutcome generateRows(AreaKind kind, std::string_view addressText, std::string_view startText,
                               AreaState &state);

} // namespace tarnovel
