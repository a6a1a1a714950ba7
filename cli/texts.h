// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "tag_table/row_cells.h"
#include "tag_table/table_columns.h"

#include <string>
#include <string_view>

// The command line's own English texts for the model's codes.
namespace tarnovel::cli {

// The wording of the result columns' errors and warnings.
class EnglishWording final : public tag_table::ResultWording {
  public:
    std::string failure(Failure failure, std::string_view input,
                        const ModbusSettings &settings) const override;
    void appendWarnings(std::string &out, const AddressConversion &conversion,
                        const ModbusSettings &settings) const override;
    std::string rowFault(tag_table::RowFault fault, std::size_t quoteLine, std::string_view type,
                         std::string_view column) const override;
};

// Why `input` gave no conversion; names the registers where that helps.
std::string failureText(Failure failure, std::string_view input, const ModbusSettings &settings);

// The warnings of a location, joined with "; "; empty when there are none.
void appendWarnings(std::string &out, const AddressConversion &conversion, const ModbusSettings &settings);

// A type cell that names no data type.
std::string unknownTypeText(std::string_view cell);

// An address past kLongestAddress.
std::string_view tooLongText();

// Why a tag table's header cannot be used, as one line without the program's name.
std::string tableFaultText(const tag_table::HeaderFault &fault);

// What a person typing addresses at a terminal is told; `help` is the help
// command that says more.
std::string typingHintText(std::string_view help);

// What standard input in UTF-16 gets.
inline constexpr const char *kUtf16InputText =
    "the input is UTF-16 (it starts with a UTF-16 byte order mark); save it as UTF-8";

std::string_view familyText(CpuFamily family);

} // namespace tarnovel::cli
