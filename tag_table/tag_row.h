// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "tag_table/table_columns.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnovel::tag_table {

// An address converted with its type: its own ":TYPE" suffix, else `type`.
Result<AddressConversion> convertInput(std::string_view input, std::optional<DataType> type,
                                       const ModbusSettings &settings);

// What a row or an address given alone comes to, before any face words it.
struct TagResult {
    std::string_view input;       // the address as given; its start only when it is too long
    std::optional<DataType> type; // its own suffix, else the row's type; none for the area's own
    Result<AddressConversion> conversion = Failure::EmptyText; // when fault is None
    RowFault fault = RowFault::None;
};

// The bytes of a too long address that are shown.
inline constexpr std::size_t kShownOfTooLong = 64;

TagResult convertText(std::string_view input, std::optional<DataType> type, const ModbusSettings &settings);

// Whether a workbook's number cell, as General shows it, may not be the
// address that was typed: Excel keeps 40051.10, bit 10, as the number 40051.1.
bool mayHaveLostAZero(std::string_view number);

// A table row of kind Address or Fault, converted from its address as UTF-8.
TagResult convertRow(const TableColumns::Row &row, const ModbusSettings &settings);

} // namespace tarnovel::tag_table
