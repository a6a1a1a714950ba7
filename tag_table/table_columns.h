// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/data_type.h"
#include "tag_table/tag_table_reader.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::tag_table {

struct TagTableOptions {
    std::string column;            // a header name (any case), or a 1-based column number
    std::string typeColumn;        // the same for a column of data types; empty for none, or the guessed one
    bool guessTypeColumn = true;   // with no typeColumn, take the one guessTypeColumn finds
    std::optional<DataType> type;  // for rows with no type of their own
    std::optional<char> delimiter; // found in the first line when not given
    bool header = true;            // false: every record is a row, and none is added
    std::string encoding; // of a CSV table: "utf-8", "gbk", "gb18030"; empty to decide from its start
};

// A 1-based column number given as a column, or 0.
std::size_t columnNumber(std::string_view column);

// The first column other than `address` whose header names data types:
// 类型, 数据类型, Type, Data Type or DataType, in any case.
std::optional<std::size_t> guessTypeColumn(const std::vector<std::string> &header, std::string_view encoding,
                                           std::size_t address);

// The first column other than `address` and `type` whose header names the
// values a simulator serves: 数值, 值, 初始值, Value or Initial Value, in any case.
std::optional<std::size_t> guessValueColumn(const std::vector<std::string> &header, std::string_view encoding,
                                            std::size_t address, std::optional<std::size_t> type);

// Why a table's header cannot be used.
enum class TableFault {
    NoHeader,      // the table holds no record, not even a header line
    NoColumn,      // no header cell has the name, and it is no column number the header reaches
    DuplicateName, // the name heads two columns or more: only a number tells them apart
    BeyondColumns, // a column number past the header's last column
    Zip,           // the file starts as a zip archive does: an XLSX or ODS workbook
    Utf16,         // the header is UTF-16 text, as Excel saves "Unicode text"
    Binary,        // the header holds NUL or control bytes: the file is no text
    OldWorkbook,   // the file starts as an OLE2 compound file does: an Excel 97-2003 workbook (.xls)
    Image,         // the file starts as a PNG, JPEG or GIF image does
    Program,       // the file starts as a Microsoft Windows (MZ) or Linux (ELF) program does
    Pdf,           // the file starts as a PDF document does
};

// Whether the fault says that the file is no CSV text at all, but a file of another kind.
bool isOtherFile(TableFault fault);

struct HeaderFault {
    TableFault fault = TableFault::NoHeader;
    std::string column;             // the column as given that the header lacks
    std::vector<std::string> names; // the header's names, as UTF-8 where they decode
};

// Why a data row gets no result.
enum class RowFault {
    None,
    UnclosedQuote, // a quote in the row is never closed: it swallowed the row's end of line
    NoCell,        // the row ends before the address column, even padded to the header's width
    UnknownType,   // the type cell names no data type
    TooLong,       // the address cell is longer than kLongestAddress
};

// The longest address taken: longer ones are cut and refused.
inline constexpr std::size_t kLongestAddress = 4096;

// Where a tag table's addresses and types stand, and how a row is judged:
// the rules every face shares.
class TableColumns {
  public:
    enum class State {
        Header,  // before the header line
        Found,   // the columns are known, from the header or by number
        Missing, // the header cannot be used: fault() says why
    };

    // What one data row holds.
    struct Row {
        enum class Kind {
            Address, // an address to convert or read, with its type
            Blank,   // a blank line or empty row: it stays as it is
            Empty,   // a row whose address cell is empty: it gets empty cells
            Fault,   // a row that cannot be used: fault says why
        };
        Kind kind = Kind::Address;
        std::string_view address; // the address cell, as its bytes
        std::string_view text;    // the address as UTF-8, to convert
        std::optional<DataType> type;
        RowFault fault = RowFault::None;
        std::string_view typeCell; // for UnknownType
        std::size_t quoteLine = 0; // for UnclosedQuote: the line it opens on
        // What to add to the record before its results, so that they stand
        // under their headings: a closing quote, then delimiters for the
        // cells a short row lacks.
        bool closeQuote = false;
        std::size_t missingCells = 0;
        bool foreign = false; // the row is not valid in the table's encoding
    };

    explicit TableColumns(const TagTableOptions &options);

    State state() const { return m_state; }
    // The header's cells, or the first row's in a table without a header.
    std::size_t width() const { return m_width; }
    const HeaderFault &fault() const { return m_fault; }
    // Finds the columns in the header, by name in any case (decoded from
    // the table's encoding), then by number. A record without cells (blank
    // lines before the header) changes nothing.
    void findIn(const TagTableReader::Record &header);
    // The cells the reader is to keep, for TagTableReader::Sink::columns().
    std::vector<std::size_t> wanted() const;
    // Judges a row; the first row of a table without a header sets the width.
    Row rowOf(const TagTableReader::Record &record);

  private:
    std::optional<std::size_t> findColumn(const std::vector<std::string> &header, std::string_view encoding,
                                          const std::string &column);

    const TagTableOptions &m_options;
    State m_state = State::Header;
    std::size_t m_address = 0;
    std::optional<std::size_t> m_type;
    std::size_t m_width = 0; // the header's cells
    HeaderFault m_fault;
    std::string m_decodedAddress; // a row's address decoded, when it needs it
    std::string m_decodedType;    // the same for its type cell
};

} // namespace tarnovel::tag_table
