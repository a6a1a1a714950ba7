// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/texts.h"

#include "cli/convert_command.h"
#include "conversion/number_text.h"
#include "tag_table/printable.h"

namespace tarnovel::cli {

using tag_table::printable;

std::string typingHintText(std::string_view help) {
    return std::string("type one address a line, end with ") + kEndOfInput +
           "; or give the addresses as arguments (" + std::string(help) + ")";
}

std::string tableFaultText(const tag_table::HeaderFault &fault) {
    using tag_table::TableFault;
    const std::string column = printable(fault.column);
    switch (fault.fault) {
    case TableFault::NoHeader:
        return "the tag table is empty: it has no header row";
    case TableFault::DuplicateName:
        return "the tag table has more than one column \"" + column +
               "\": give the one you mean by its number, as --column 2";
    case TableFault::BeyondColumns:
        return "the tag table has " + std::to_string(fault.names.size()) +
               (fault.names.size() == 1 ? " column" : " columns") + ": there is no column " + column;
    case TableFault::Zip:
        return "the tag table is a zip archive, as an Excel workbook (.xlsx) is, not CSV text: save it from "
               "Excel as \"CSV UTF-8\"";
    case TableFault::Utf16:
        return "the tag table is UTF-16 text, as Excel saves \"Unicode text\": save it as \"CSV UTF-8\"";
    case TableFault::Binary:
        return "the tag table is not text: it holds NUL or control bytes";
    case TableFault::NoColumn:
        break;
    }
    std::string names;
    for (const std::string &name : fault.names) {
        names += (names.empty() ? "\"" : ", \"") + printable(trimBlanks(name).substr(0, 40)) + "\"";
        if (names.size() > 300) {
            names += ", ...";
            break;
        }
    }
    return "the tag table has no column \"" + column + "\"; its columns are " + names;
}

} // namespace tarnovel::cli
