// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/native_io.h"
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
    explicit StreamHolder(std::FILE *file) : m_stream(file) {}
    StreamWriter m_stream;
};

// Buffered writing to a stream; a failed write is remembered, not thrown.
class Output : private StreamHolder, public tag_table::OutputBuffer {
  public:
    explicit Output(std::FILE *file) : StreamHolder(file), OutputBuffer(m_stream) {}
    // The encoding of what follows, for a console to show (a tag table's).
    void setEncoding(std::string encoding) { m_stream.setEncoding(std::move(encoding)); }
};

// How JSON shows a cell: a string, a number where it reads as one, or JSON
// made already (a typed value, true or false).
enum class JsonKind {
    Text,    // a string
    Number,  // a number where the text reads as one, else a string
    Value,   // `text` is a JSON value
    Members, // `text` is JSON members that stand for the column: "dint":1,"real":1e-45
};

// One cell of a row; an empty text is null in JSON and blank elsewhere.
struct OutCell {
    std::string_view text;
    JsonKind json = JsonKind::Text;
};

// Rows in one format, streaming: text (aligned), CSV (RFC 4180, CRLF), a
// JSON array, or JSON Lines. The converter and read both write through it.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    // One row: a cell for each column the writer was made with.
    virtual void writeRow(const std::vector<OutCell> &cells) = 0;
    // The converter's cells in the columns `converterColumns` named.
    virtual void writeCells(const RowCells &cells);
    // Writes out the rows held so far: for a person waiting at a terminal,
    // or at the end of a round of reads.
    virtual void writeHeldRows() {}
    virtual void finish() = 0;

  protected:
    std::vector<std::size_t> m_converterColumns;
    std::vector<OutCell> m_row; // writeCells's, kept to allocate once

    friend std::unique_ptr<RowWriter> makeRowWriter(OutputFormat, Output &, std::vector<std::string_view>,
                                                    std::vector<std::size_t>, bool);
};

// `names` are the columns' names; `converterColumns` the converter's
// columns (kInput...) that writeCells writes; `textHeader` false for text
// without its header line.
std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, Output &out,
                                         std::vector<std::string_view> names,
                                         std::vector<std::size_t> converterColumns = {},
                                         bool textHeader = true);

// The converter's columns a format shows unless --columns chooses: text at
// a terminal shows few, to fit a line of 80 columns; otherwise every one.
std::vector<std::size_t> defaultColumns(OutputFormat format, bool terminal);

// The converter's writer: every column in order, or those chosen.
std::unique_ptr<RowWriter> makeConverterWriter(OutputFormat format, Output &out,
                                               std::vector<std::size_t> columns = {});

} // namespace tarnovel::cli
