// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/table_columns.h"

#include "conversion/number_text.h"
#include "tag_table/text_encoding.h"

namespace tarnovel::tag_table {
namespace {

// A header cell as UTF-8, so that a name given on the command line finds it.
std::string headerName(std::string_view cell, std::string_view encoding) {
    return tableTextToUtf8(cell, std::string(encoding)).value_or(std::string(cell));
}

bool sameName(std::string_view a, std::string_view b) {
    return lowerAscii(trimBlanks(a)) == lowerAscii(trimBlanks(b));
}

// What a file is by its first bytes, when they are another kind's mark.
// None of the marks holds a delimiter, so the header's first cell has it whole.
std::optional<TableFault> markedKind(const std::vector<std::string> &header) {
    if (header.empty()) {
        return std::nullopt;
    }
    const std::string_view first = header.front();
    const auto starts = [first](std::string_view mark) { return first.substr(0, mark.size()) == mark; };
    if (starts("PK\x03\x04")) {
        return TableFault::Zip;
    }
    if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        return TableFault::Utf16;
    }
    if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        return TableFault::OldWorkbook;
    }
    if (starts("\x89PNG") || starts("\xFF\xD8\xFF") || starts("GIF87a") || starts("GIF89a")) {
        return TableFault::Image;
    }
    if (starts("%PDF-")) {
        return TableFault::Pdf;
    }
    if (starts("\x7F"
               "ELF")) {
        return TableFault::Program;
    }
    return std::nullopt;
}

// What a header that names no column really is, when it is no CSV text.
std::optional<TableFault> notText(const std::vector<std::string> &header) {
    if (header.empty()) {
        return std::nullopt;
    }
    std::size_t bytes = 0;
    std::size_t nuls = 0;
    bool control = false;
    for (const std::string &cell : header) {
        bytes += cell.size();
        for (const char c : cell) {
            nuls += c == '\0' ? 1 : 0;
            control = control || (c != '\0' && c != '\t' && c != '\r' && c != '\n' &&
                                  static_cast<unsigned char>(c) < 0x20);
        }
    }
    // Text in UTF-16 without a byte order mark: a NUL beside every Latin letter.
    if (nuls > 0 && !control && 3 * nuls >= bytes) {
        return TableFault::Utf16;
    }
    if (nuls > 0 || control) {
        // "MZ" starts words too: a program only with the bytes no text has.
        return header.front().substr(0, 2) == "MZ" ? TableFault::Program : TableFault::Binary;
    }
    return std::nullopt;
}

} // namespace

bool isOtherFile(TableFault fault) {
    switch (fault) {
    case TableFault::Zip:
    case TableFault::Utf16:
    case TableFault::Binary:
    case TableFault::OldWorkbook:
    case TableFault::Image:
    case TableFault::Program:
    case TableFault::Pdf:
        return true;
    case TableFault::NoHeader:
    case TableFault::NoColumn:
    case TableFault::DuplicateName:
    case TableFault::BeyondColumns:
        break;
    }
    return false;
}

std::optional<std::size_t> guessTypeColumn(const std::vector<std::string> &header, std::string_view encoding,
                                           std::size_t address) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = headerName(header[i], encoding);
        if (i != address && (sameName(name, "类型") || sameName(name, "数据类型") || sameName(name, "type") ||
                             sameName(name, "data type") || sameName(name, "datatype"))) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> guessValueColumn(const std::vector<std::string> &header, std::string_view encoding,
                                            std::size_t address, std::optional<std::size_t> type) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = headerName(header[i], encoding);
        if (i != address && i != type &&
            (sameName(name, "数值") || sameName(name, "值") || sameName(name, "初始值") ||
             sameName(name, "value") || sameName(name, "initial value"))) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t columnNumber(std::string_view column) {
    const auto number = readWholeNumber(column);
    return number && column.find('.') == std::string_view::npos && number->whole <= 100000
               ? static_cast<std::size_t>(number->whole)
               : 0;
}

TableColumns::TableColumns(const TagTableOptions &options) : m_options(options) {
    if (!options.header) {
        m_state = State::Found;
        m_address = columnNumber(options.column) - 1;
        if (!options.typeColumn.empty()) {
            m_type = columnNumber(options.typeColumn) - 1;
        }
    }
}

std::optional<std::size_t> TableColumns::findColumn(const std::vector<std::string> &header,
                                                    std::string_view encoding, const std::string &column) {
    std::optional<std::size_t> named;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (sameName(headerName(header[i], encoding), column)) {
            if (named) {
                m_fault.fault = TableFault::DuplicateName;
                return std::nullopt;
            }
            named = i;
        }
    }
    if (named) {
        return named;
    }
    const std::size_t number = columnNumber(column);
    if (number >= 1 && number <= header.size()) {
        return number - 1;
    }
    m_fault.fault =
        number > header.size() ? TableFault::BeyondColumns : notText(header).value_or(TableFault::NoColumn);
    return std::nullopt;
}

void TableColumns::findIn(const TagTableReader::Record &header) {
    if (header.cells.empty()) {
        return;
    }
    m_width = header.cellCount;
    // A file of another kind is named as such, whatever column it is asked for.
    if (const auto kind = markedKind(header.cells)) {
        m_state = State::Missing;
        m_fault.fault = *kind;
        m_fault.column = m_options.column;
        return;
    }
    const auto address = findColumn(header.cells, header.encoding, m_options.column);
    const auto type = !address || m_options.typeColumn.empty()
                          ? std::optional<std::size_t>(0)
                          : findColumn(header.cells, header.encoding, m_options.typeColumn);
    m_state = address && type ? State::Found : State::Missing;
    if (m_state == State::Missing) {
        m_fault.column = !address ? m_options.column : m_options.typeColumn;
        for (const std::string &cell : header.cells) {
            m_fault.names.push_back(headerName(cell, header.encoding));
        }
    }
    m_address = address.value_or(0);
    if (!m_options.typeColumn.empty()) {
        m_type = type;
    } else if (m_options.guessTypeColumn && address) {
        m_type = guessTypeColumn(header.cells, header.encoding, *address);
    }
}

std::vector<std::size_t> TableColumns::wanted() const {
    if (m_state != State::Found) {
        return {};
    }
    return m_type ? std::vector<std::size_t>{m_address, *m_type} : std::vector<std::size_t>{m_address};
}

// The cells come as wanted() asked: the address first, then the type.
TableColumns::Row TableColumns::rowOf(const TagTableReader::Record &record) {
    Row row;
    row.foreign = record.foreign;
    if (!m_options.header && m_width == 0) {
        m_width = record.cellCount;
    }
    if (record.unclosedQuoteLine != 0) {
        // Closed after the cells the record has: the quoted one is one more.
        row.kind = Row::Kind::Fault;
        row.fault = RowFault::UnclosedQuote;
        row.quoteLine = record.unclosedQuoteLine;
        row.closeQuote = true;
        row.missingCells = m_width > record.cellCount + 1 ? m_width - record.cellCount - 1 : 0;
        return row;
    }
    if (record.blank) {
        row.kind = Row::Kind::Blank;
        return row;
    }
    row.missingCells = m_width > record.cellCount ? m_width - record.cellCount : 0;
    // Excel drops a row's empty cells at its end: padded, the address cell is empty.
    if (m_address >= record.cellCount && m_address >= m_width) {
        row.kind = Row::Kind::Fault;
        row.fault = RowFault::NoCell;
        return row;
    }
    row.address = m_address < record.cellCount ? std::string_view(record.cells[0]) : std::string_view();
    if (trimBlanks(row.address).empty()) {
        row.kind = Row::Kind::Empty;
        return row;
    }
    // Converted as UTF-8, so that ＶＷ１００ in a GBK table is VW100 as it is in UTF-8.
    const auto decoded = [&record](std::string_view cell, std::string &room) {
        if (record.ascii || !needsDecoding(cell, record.encoding)) {
            return cell;
        }
        room = cellToUtf8(cell, std::string(record.encoding)).value_or(std::string(cell));
        return std::string_view(room);
    };
    row.text = decoded(row.address, m_decodedAddress);
    const bool typeGiven = m_type && *m_type < record.cellCount && !trimBlanks(record.cells[1]).empty();
    row.type = typeGiven ? parseDataType(decoded(record.cells[1], m_decodedType)) : m_options.type;
    if (typeGiven && !row.type) {
        row.kind = Row::Kind::Fault;
        row.fault = RowFault::UnknownType;
        row.typeCell = record.cells[1];
    } else if (row.address.size() > kLongestAddress) {
        row.kind = Row::Kind::Fault;
        row.fault = RowFault::TooLong;
    }
    return row;
}

} // namespace tarnovel::tag_table
