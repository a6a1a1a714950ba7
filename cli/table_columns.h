// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/tag_table_reader.h"
#include "conversion/data_type.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

struct TagTableOptions {
    std::string column;            // a header name (any case), or a 1-based column number
    std::string typeColumn;        // the same for a column of data types; empty for none
    std::optional<DataType> type;  // for rows with no type of their own
    std::optional<char> delimiter; // found in the first line when not given
    bool header = true;            // false: every record is a row, and none is added
    std::string encoding;          // of the header: "utf-8", "gbk", "gb18030"; empty for UTF-8, else GBK
};

// A 1-based column number given as --column, or 0.
std::size_t columnNumber(std::string_view column);

// Where a tag table's addresses and types stand, and how a row is judged:
// the rules the converter and read share.
class TableColumns {
  public:
    enum class State {
        Header,  // before the header line
        Found,   // the columns are known, from the header or by number
        Missing, // the header lacks a column
    };

    // What one data row holds.
    struct Row {
        enum class Kind {
            Address, // an address to convert or read, with its type
            Blank,   // a blank line or empty row: it stays as it is
            Empty,   // a row whose address cell is empty: it gets empty cells
            Error,   // a row that cannot be used, and why
        };
        Kind kind = Kind::Address;
        std::string_view address; // the address cell, for Address and an unknown type
        std::optional<DataType> type;
        std::string error;
    };

    explicit TableColumns(const TagTableOptions &options);

    State state() const { return m_state; }
    // Finds the columns in the header, by name in any case (decoded from
    // the options' encoding), then by number. A record without cells (blank
    // lines before the header) changes nothing.
    void findIn(const TagTableReader::Record &header);
    // The cells the reader is to keep, for TagTableReader::Sink::columns().
    std::vector<std::size_t> wanted() const;
    Row rowOf(const TagTableReader::Record &record) const;
    // The usage error of a table with no header or a missing column.
    int usageError(std::FILE *err) const;

  private:
    const TagTableOptions &m_options;
    State m_state = State::Header;
    std::size_t m_address = 0;
    std::optional<std::size_t> m_type;
    std::string m_missing; // the column the header lacks
};

} // namespace tarnovel::cli
