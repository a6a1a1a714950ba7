// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/table_columns.h"

#include "cli/convert_command.h"
#include "cli/native_io.h"
#include "cli/printable.h"
#include "cli/texts.h"
#include "conversion/number_text.h"

#include <algorithm>

namespace tarnovel::cli {
namespace {

// Locates the address and type columns of a tag table, then sorts each data row into address,
// blank, empty or error. With a header, findIn() has to succeed before wanted() names any columns;
// without one, the constructor takes them from column numbers. rowOf() reads cells by their place
// in wanted(), so the two must agree on that order.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// A header cell as UTF-8, so that a name given on the command line finds it.
std::string headerName(std::string_view cell, const std::string &encoding) {
    // A cell that cannot be decoded is compared by its raw bytes.
    return tableTextToUtf8(cell, encoding).value_or(std::string(cell));
}

std::optional<std::size_t> findColumn(const std::vector<std::string> &header, const std::string &column,
                                      const std::string &encoding) {
    // Names are tried before numbers: for the header "2,addr", the column "2" is index 0, not 1.
    // Of duplicate names the first wins.
    const std::string wanted = lowerAscii(trimBlanks(column));
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (lowerAscii(trimBlanks(headerName(header[i], encoding))) == wanted) {
            return i;
        }
    }
    const std::size_t number = columnNumber(column);
    if (number >= 1 && number <= header.size()) {
        return number - 1;
    }
    return std::nullopt;
}

} // namespace

std::size_t columnNumber(std::string_view column) {
    const auto number = readWholeNumber(column);
    // 0 means no usable number. A point rules the text out even if its value is whole, and so does
    // a value above 100000.
    return number && column.find('.') == std::string_view::npos && number->whole <= 100000
               ? static_cast<std::size_t>(number->whole)
               : 0;
}

TableColumns::TableColumns(const TagTableOptions &options) : m_options(options) {
    if (!options.header) {
        m_state = State::Found;
        // "3" becomes index 2. The number must be at least 1, as 0 would wrap to the largest
        // index.
        m_address = columnNumber(options.column) - 1;
        if (!options.typeColumn.empty()) {
            m_type = columnNumber(options.typeColumn) - 1;
        }
    }
}

void TableColumns::findIn(const TagTableReader::Record &header) {
    if (header.cells.empty()) {
        return;
    }
    const auto address = findColumn(header.cells, m_options.column, m_options.encoding);
    // With no type column asked for, the 0 only makes the test below pass; it never reaches
    // m_type.
    const auto type = m_options.typeColumn.empty()
                          ? std::optional<std::size_t>(0)
                          : findColumn(header.cells, m_options.typeColumn, m_options.encoding);
    m_state = address && type ? State::Found : State::Missing;
    // When both columns are lacking, the address column is the one reported.
    m_missing = !address ? m_options.column : m_options.typeColumn;
    m_address = address.value_or(0);
    if (!m_options.typeColumn.empty()) {
        m_type = type;
    }
}

std::vector<std::size_t> TableColumns::wanted() const {
    if (m_state != State::Found) {
        return {};
    }
    // An address in the third column and a type in the first give {2, 0}.
    return m_type ? std::vector<std::size_t>{m_address, *m_type} : std::vector<std::size_t>{m_address};
}

// The cells come as wanted() asked: the address first, then the type.
TableColumns::Row TableColumns::rowOf(const TagTableReader::Record &record) const {
    Row row;
    if (record.unclosedQuoteLine != 0) {
        row.kind = Row::Kind::Error;
        row.error =
            "the quote that opens on line " + std::to_string(record.unclosedQuoteLine) + " is never closed";
        return row;
    }
    if (record.blank) {
        row.kind = Row::Kind::Blank;
        return row;
    }
    // cellCount is measured against the table's own index, whereas cells holds just the wanted
    // ones: index 2 fails in a row of two cells.
    if (m_address >= record.cellCount) {
        row.kind = Row::Kind::Error;
        row.error = "this row has no cell in column " + printable(m_options.column);
        return row;
    }
    // A view into the record's cell, valid no longer than that cell.
    row.address = record.cells[0];
    if (trimBlanks(row.address).empty()) {
        row.kind = Row::Kind::Empty;
        return row;
    }
    // The count is checked before cells[1] is read. A short row or blank type cell falls back to
    // the options' type, and having none there is no error.
    const bool typeGiven = m_type && *m_type < record.cellCount && !trimBlanks(record.cells[1]).empty();
    row.type = typeGiven ? parseDataType(record.cells[1]) : m_options.type;
    if (typeGiven && !row.type) {
        row.kind = Row::Kind::Error;
        row.error = unknownTypeText(record.cells[1]);
    }
    return row;
}

int TableColumns::usageError(std::FILE *err) const {
    if (m_state == State::Header) {
        printTo(err, "tarnovel-cli: the tag table is empty: it has no header row\n");
    } else {
        printTo(err, "tarnovel-cli: the tag table has no column \"%s\"\n", printable(m_missing).c_str());
    }
    return kUsageError;
}

} // namespace tarnovel::cli
