// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "tag_table/row_cells.h"
#include "tag_table/table_columns.h"

#include <string>
#include <string_view>

// The English texts of the error and warning columns. They are part of what
// a converted table holds, so a table saved from either face has the same bytes.
namespace tarnovel::tag_table {

class EnglishWording final : public ResultWording {
  public:
    std::string failure(Failure failure, std::string_view input,
                        const ModbusSettings &settings) const override;
    void appendWarnings(std::string &out, const AddressConversion &conversion,
                        const ModbusSettings &settings) const override;
    std::string rowFault(RowFault fault, std::size_t quoteLine, std::string_view type,
                         std::string_view column) const override;
    std::string rowNote(RowNote note, std::string_view detail) const override;
};

// Why `input` gave no conversion; names the registers where that helps.
std::string failureText(Failure failure, std::string_view input, const ModbusSettings &settings);

// The warnings of a location, joined with "; "; empty when there are none.
void appendWarnings(std::string &out, const AddressConversion &conversion, const ModbusSettings &settings);

// A type cell, or a type given otherwise, that names no data type.
std::string unknownTypeText(std::string_view cell);

// An address past kLongestAddress.
std::string_view tooLongText();

std::string_view familyText(CpuFamily family);

} // namespace tarnovel::tag_table
