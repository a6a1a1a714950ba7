// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tag_table/csv_cell.h"
#include "tag_table/output_buffer.h"
#include "tag_table/row_cells.h"

#include <string_view>

namespace tarnovel::tag_table {

// Records of the program's own CSV, whichever face writes them: commas,
// RFC 4180 quoting, CRLF.
class CsvRows {
  public:
    explicit CsvRows(OutputBuffer &out) : m_out(out) {}

    // The record's next cell.
    void cell(std::string_view text) {
        if (!m_first) {
            m_out.append(',');
        }
        m_first = false;
        appendCsvCell(m_out, text);
    }
    void endRecord() {
        m_out.append(kRecordEnd);
        m_first = true;
    }
    // The converter's every column in order, as one record: the fast path
    // of a long stream.
    void everyCell(const RowCells &cells);

  private:
    OutputBuffer &m_out;
    bool m_first = true;
};

} // namespace tarnovel::tag_table
