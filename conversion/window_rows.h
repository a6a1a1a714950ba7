// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

// The windows' eight rows: typed text read by the windows' input rules, then
// placed by the exact model.
namespace tarnovel {

enum class AreaKind { VBit, VWord, IBit, QBit };

inline constexpr std::size_t kRowCount = 8;

// Why a window shows a message instead of its rows.
enum class InputFailure {
    EmptyAddress,      // the address field is empty
    EmptyStart,        // the start address field is empty (V areas)
    WrongAddress,      // a bit part above 7, or a V word that lacks the start's parity or has a fraction
    AddressNotNumber,  // the address field holds more than digits and one point
    StartNotNumber,    // the start address field holds more than digits and one point
    AddressOutOfRange, // a row would pass the windows' limits (kBitByteLimit and the like)
    StartOutOfRange,   // the start address is kWordLimit or more
};

// The windows' limits, first set where a float still held every row: bit
// addresses stop at byte 2^19, words and start addresses at 2^24, a V bit's
// reference below 2^17. Rows past the protocol range are shown with a warning.
inline constexpr std::uint32_t kBitByteLimit = 524288;
inline constexpr std::uint32_t kWordLimit = 16777216;
inline constexpr std::int64_t kVBitReferenceLimit = 131072;

// One row: its address as the model places it, and the two cell texts.
// Row 1's PLC text stays empty: row 1's PLC cell is the input field itself.
struct WindowRow {
    AddressConversion conversion; // warnings for the S7-200 SMART, BeyondProtocolRange included
    std::string plc;
    std::string modbus;
};

using WindowTable = std::array<WindowRow, kRowCount>;

// Either the eight rows or the reason the window shows a message instead;
// never both.
class WindowOutcome {
  public:
    static WindowOutcome fromTable(WindowTable table) { return WindowOutcome(std::move(table)); }
    static WindowOutcome fromFailure(InputFailure failure) { return WindowOutcome(failure); }

    bool isTable() const { return std::holds_alternative<WindowTable>(m_value); }
    const WindowTable &table() const { return std::get<WindowTable>(m_value); }
    InputFailure failure() const { return std::get<InputFailure>(m_value); }

  private:
    explicit WindowOutcome(std::variant<WindowTable, InputFailure> value) : m_value(std::move(value)) {}

    std::variant<WindowTable, InputFailure> m_value;
};

// The Generate action of the window for `kind`, on the field texts as they
// stand, blanks around them included; I and Q have no start address.
WindowOutcome windowRows(AreaKind kind, std::string_view addressText, std::string_view startText);

} // namespace tarnovel
