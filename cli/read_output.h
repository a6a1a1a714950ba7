// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/row_writer.h"
#include "live_read/read_columns.h"
#include "tag_table/row_cells.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

using live::kAllReadColumns;
using live::ReadCells;
using enum live::ReadColumn;

// Read rows in one format with the chosen columns, round after round. A tag
// table's records are written back byte for byte with the cells appended.
class ReadWriter {
  public:
    ReadWriter(OutputFormat format, Output &out, std::vector<std::size_t> columns);

    // A CSV header or JSON's opening bracket.
    void begin();
    // A tag table's bytes up to its header's ending, the column names
    // appended in its delimiter; empty for a table without a header line.
    void beginTable(std::string_view head, char delimiter);
    void row(const RowCells &cells, const ReadCells &read);
    // A table's record: its bytes, the cells, and its ending.
    void record(std::string_view raw, std::string_view ending, const RowCells *cells, const ReadCells &read);
    void endRound();
    void finish();

  private:
    OutputFormat m_format;
    Output &m_out;
    std::vector<std::size_t> m_columns;
    char m_delimiter = ',';
    bool m_table = false;
    std::unique_ptr<RowWriter> m_writer; // for rows of its own, not a table's records
    std::vector<std::string> m_texts;    // a row's cells, kept to allocate once
};

} // namespace tarnovel::cli
