// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/csv_rows.h"

#include <cstring>

namespace tarnovel::tag_table {

void CsvRows::everyCell(const RowCells &cells) {
    // Only the input and the texts can hold a comma or a quote; the model's
    // own cells never do. A row is written in place.
    const std::string_view input = cells[kInput];
    const std::string_view middle = cells.csvMiddle();
    const std::string_view warning = cells[kWarning];
    const std::string_view error = cells[kError];
    const std::size_t most = 2 * (input.size() + warning.size() + error.size()) + RowCells::kScratchSize + 16;
    if (most <= OutputBuffer::kSize) {
        char *out = putCsvCell(m_out.room(most), input);
        *out++ = ',';
        std::memcpy(out, cells.csvMiddleBlock(), RowCells::kScratchSize);
        out += middle.size();
        *out++ = ',';
        out = putCsvCell(out, warning);
        *out++ = ',';
        out = putCsvCell(out, error);
        m_out.commit(out);
    } else {
        appendCsvCell(m_out, input);
        m_out.append(',');
        m_out.append(middle);
        m_out.append(',');
        appendCsvCell(m_out, warning);
        m_out.append(',');
        appendCsvCell(m_out, error);
    }
    endRecord();
}

} // namespace tarnovel::tag_table
