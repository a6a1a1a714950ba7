// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/tag_row.h"

#include "tag_table/printable.h"

namespace tarnovel::tag_table {

// Turns address text and an optional type into a conversion or a fault. convertRow sends usable
// rows through convertText, which refuses overlong text before convertInput parses it; a type
// suffix in the text outranks the type passed in.
Result<AddressConversion> convertInput(std::string_view input, std::optional<DataType> type,
                                       const ModbusSettings &settings) {
    const auto typed = splitTypeSuffix(input);
    return convertTyped(typed.address, typed.type ? typed.type : type, settings);
}

TagResult convertText(std::string_view input, std::optional<DataType> type, const ModbusSettings &settings) {
    TagResult result;
    if (input.size() > kLongestAddress) {
        result.input = utf8Head(input, kShownOfTooLong);
        result.fault = RowFault::TooLong;
        // The conversion keeps its initial failure here, so check fault before reading it.
        return result;
    }
    result.input = input;
    // Split here only to report the type; convertInput gets the whole input and splits it again.
    const auto suffix = splitTypeSuffix(input).type;
    result.type = suffix ? suffix : type;
    result.conversion = convertInput(input, type, settings);
    return result;
}

// "40051.1" passes: the point is at 5, and 5 + 2 is the length, 7. "40051.10", "40051.6" and ".1"
// do not.
bool mayHaveLostAZero(std::string_view number) {
    const auto point = number.find('.');
    return point != std::string_view::npos && point > 0 && point + 2 == number.size() &&
           number.find_first_not_of("0123456789") == point && number.back() >= '1' && number.back() <= '5';
}

TagResult convertRow(const TableColumns::Row &row, const ModbusSettings &settings) {
    if (row.fault == RowFault::None || row.fault == RowFault::TooLong) {
        // The input stays the cell's own bytes: it goes back into the table.
        TagResult result = convertText(row.text, row.type, settings);
        // Conversion used the decoded text, whose view is replaced here by the raw cell.
        result.input =
            row.address.substr(0, result.fault == RowFault::TooLong ? kShownOfTooLong : row.address.size());
        return result;
    }
    TagResult result;
    result.input = row.address;
    result.fault = row.fault;
    return result;
}

} // namespace tarnovel::tag_table
