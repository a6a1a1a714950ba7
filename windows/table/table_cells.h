// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tag_table/table_columns.h"
#include "tag_table/tag_table_reader.h"
#include "tag_table/xlsx_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnovel {

// Every cell of a tag table in one string, with a few offsets a row: the
// window holds a million rows in little more than the file's size. Filled
// from records of cells, whatever file they came from.
class TableCells {
  public:
    // Room for the cells of a file of `bytes`, which they never pass.
    void reserve(std::size_t bytes) { m_text.reserve(bytes); }
    // Room for `rows` rows like those read so far: growing by copies would
    // touch every page twice.
    void reserveRows(std::size_t rows);
    // The first record with cells, its line, and the table's encoding: a workbook's is UTF-8.
    void setHeader(const std::vector<std::string> &cells, std::size_t count, std::size_t line, char delimiter,
                   std::string_view encoding = "utf-8");
    // False when the cells no longer fit the 32-bit offsets. `foreign`: a
    // cell is not valid in the table's encoding.
    bool addRow(const std::vector<std::string> &cells, std::size_t count, std::size_t line, bool blank,
                std::size_t unclosedQuoteLine, bool foreign = false);

    bool hasHeader() const { return m_hasHeader; }
    const std::vector<std::string> &header() const { return m_header; }
    std::size_t headerLine() const { return m_headerLine; }
    char delimiter() const { return m_delimiter; }
    // As tableTextToUtf8 takes it: the cells are its bytes.
    const std::string &encoding() const { return m_encoding; }
    std::size_t rowCount() const { return m_lines.size(); }
    std::size_t cellCount(std::size_t row) const { return m_rowFirst[row + 1] - m_rowFirst[row]; }
    // Empty past the row's last cell.
    std::string_view cell(std::size_t row, std::size_t column) const;
    std::size_t line(std::size_t row) const { return m_lines[row]; }
    bool blank(std::size_t row) const { return m_blank[row]; }
    std::size_t unclosedQuoteLine(std::size_t row) const;
    bool foreign(std::size_t row) const;
    // A workbook's number cell that may not be the address typed (mayHaveLostAZero).
    void markNumber(std::size_t row, std::size_t column);
    bool mayHaveLostAZero(std::size_t row, std::size_t column) const;
    // A workbook's formula without a cached value: its cell is empty.
    void markUncached(std::size_t row, std::size_t column);
    bool uncached(std::size_t row, std::size_t column) const;

  private:
    bool m_hasHeader = false;
    std::vector<std::string> m_header;
    std::size_t m_headerLine = 1;
    char m_delimiter = ',';
    std::string m_encoding = "utf-8";
    std::string m_text;
    std::vector<std::uint32_t> m_cellEnds;
    std::vector<std::uint32_t> m_rowFirst{0}; // index of each row's first cell, and one past the last
    std::vector<std::uint32_t> m_lines;
    std::vector<bool> m_blank;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_unclosed; // row and line, for the rare few
    std::vector<std::uint32_t> m_foreign;                            // rows, for the rare few
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_numbers;  // row and column, for the rare few
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_uncached; // the same
};

// Why a table could not be read.
enum class CellsFailure {
    None,       // read whole
    NotFound,   // no file by that name, or it went away
    Directory,  // the name is a folder
    Unreadable, // the system refused or failed the read
    TooLarge,   // the cells pass 4 GiB
    NotText,    // the header shows a workbook, UTF-16 or binary file: textFault says which
    Workbook,   // a workbook that cannot be read: workbookFault says why
    NoHeader,   // the file holds no record, not even a header line
    Cancelled,  // the user stopped it
};

struct CellsRead {
    TableCells cells;
    CellsFailure failure = CellsFailure::None;
    tag_table::TableFault textFault = tag_table::TableFault::Binary; // for NotText
    tag_table::XlsxFault workbookFault = tag_table::XlsxFault::None; // for Workbook
    std::size_t workbookRow = 0;                                     // the row it was on, or 0
    std::vector<std::string> sheets;                                 // a workbook's worksheets, in its order
    std::string sheet;                                               // the one read, or asked for
};

// Feeds a TagTableReader's records into TableCells.
class TableCellsSink final : public tag_table::TagTableReader::Sink {
  public:
    explicit TableCellsSink(TableCells &cells) : m_cells(cells) {}
    void bytes(std::string_view) override {}
    void record(const tag_table::TagTableReader::Record &record) override;
    void ending(std::string_view) override {}
    bool full() const { return m_full; }
    // Set once the header shows that the file is no CSV text.
    std::optional<tag_table::TableFault> textFault() const { return m_textFault; }

  private:
    TableCells &m_cells;
    bool m_full = false;
    std::optional<tag_table::TableFault> m_textFault;
};

// Progress and cancelling of work that runs off the window's thread.
struct WorkControl;

// A CSV tag table, read as tarnovel-cli --csv reads it.
CellsRead readCsvCells(const std::string &path, WorkControl &control);

// A workbook's sheet (the first for an empty name), its cells as Excel
// shows them; a line is a row.
CellsRead readWorkbookCells(const std::string &path, const std::string &sheet, WorkControl &control);

} // namespace tarnovel
