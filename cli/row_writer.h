// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/native_io.h"
#include "live_read/read_columns.h"
#include "tag_table/bom_target.h"
#include "tag_table/output_buffer.h"
#include "tag_table/row_cells.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

// The result columns, as the library names them.
using tag_table::Column;
using tag_table::isNumberColumn;
using tag_table::kColumns;
using tag_table::RowCells;
using enum tag_table::Column;

enum class OutputFormat { Text, Csv, Json, JsonLines }; // JSON Lines: read only

using tag_table::appendCsvCell;

// The stream a buffer writes to, set up before the buffer that uses it.
struct StreamHolder {
    StreamHolder(std::FILE *file, bool bom) : m_stream(file), m_csv(m_stream, bom) {}
    StreamWriter m_stream;
    tag_table::BomTarget m_csv;
};

// Buffered writing to a stream; a failed write is remembered, not thrown.
// `bom`: a UTF-8 BOM goes in front, for Excel (--bom).
class Output : private StreamHolder, public tag_table::OutputBuffer {
  public:
    explicit Output(std::FILE *file, bool bom = false) : StreamHolder(file, bom), OutputBuffer(m_csv) {}
    // The encoding of what follows, for a console to show (a tag table's).
    void setEncoding(std::string encoding) { m_stream.setEncoding(std::move(encoding)); }
    // What was written holds non-ASCII text without a BOM.
    bool garbledInExcel() const { return m_csv.garbledInExcel(); }
};

// Rows in one format, streaming: text (aligned), CSV (RFC 4180, CRLF), a
// JSON array, or JSON Lines. The converter and read both write through it.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    // One row: the cells of the columns the writer was made with, from a
    // read's cells too where it has read columns.
    virtual void writeRow(const RowCells &cells, const live::ReadCells *read = nullptr) = 0;
    // Writes out the rows held so far: for a person waiting at a terminal,
    // or at the end of a round of reads.
    virtual void writeHeldRows() {}
    virtual void finish() = 0;

  protected:
    explicit RowWriter(std::vector<std::size_t> columns);
    // The text of the i-th column, valid until the next row.
    std::string_view text(std::size_t i, const RowCells &cells, const live::ReadCells *read);

    std::vector<std::size_t> m_columns;

  private:
    std::vector<std::string> m_readTexts; // a row's read cells, kept to allocate once
};

// `columns` index the converter's columns and read's (live::readColumnName);
// empty for the converter's every one. `textHeader` false for text without
// its header line. `timeHeading`: what a CSV header calls the time column.
std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, Output &out, std::vector<std::size_t> columns,
                                         bool textHeader = true, std::string_view timeHeading = "time");

// The converter's columns a format shows unless --columns chooses: text at
// a terminal shows few, to fit a line of 80 columns; otherwise every one.
std::vector<std::size_t> defaultColumns(OutputFormat format, bool terminal);

} // namespace tarnovel::cli
