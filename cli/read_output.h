// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/row_writer.h"
#include "live_read/value_decoding.h"
#include "tag_table/row_cells.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

// The columns a read row can show: the converter's, then these.
inline constexpr std::array<std::string_view, 4> kReadColumns = {"type", "value", "raw", "time"};
enum ReadColumn : std::size_t { kType = kColumns.size(), kValue, kRaw, kTime, kAllReadColumns };

// The column names of `list` ("plc,value,time"), as indexes; empty with a
// repeated name or one that is not among the first `known` columns (the
// converter's kColumns.size(), read's kAllReadColumns).
std::optional<std::vector<std::size_t>> parseColumns(std::string_view list, std::size_t known);
std::string_view readColumnName(std::size_t column);

// The columns shown when --columns is not given: text shows few, to keep a
// line short; the machine formats every one.
std::vector<std::size_t> defaultReadColumns(OutputFormat format, bool polling);

// What a read adds to the converter's cells.
struct ReadCells {
    std::optional<live::DecodedValue> value;
    std::string time;
};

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
    std::string cellText(std::size_t column, const RowCells &cells, const ReadCells &read) const;

    OutputFormat m_format;
    Output &m_out;
    std::vector<std::size_t> m_columns;
    char m_delimiter = ',';
    bool m_table = false;
    std::unique_ptr<RowWriter> m_writer; // for rows of its own, not a table's records
    std::vector<std::string> m_texts;    // a row's cells, kept to allocate once
};

} // namespace tarnovel::cli
