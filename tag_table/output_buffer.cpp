// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/output_buffer.h"

#include "tag_table/csv_cell.h"

#include <cerrno>
#include <string>

namespace tarnovel::tag_table {

void OutputBuffer::write(std::string_view bytes) {
    // After a failed write nothing more goes out: the output is already incomplete.
    if (!m_failed && !bytes.empty() && !m_target.write(bytes)) {
        fail();
    }
}

void OutputBuffer::fail() {
    if (!m_failed) {
        m_error = errno != 0 ? errno : EIO;
    }
    m_failed = true;
}

void OutputBuffer::flush() {
    write({m_buffer.get(), m_used});
    m_used = 0;
    if (!m_failed && !m_target.flush()) {
        fail();
    }
}

void appendCsvCell(OutputBuffer &out, std::string_view cell, char delimiter) {
    if (2 * cell.size() + 2 <= OutputBuffer::kSize) {
        out.commit(putCsvCell(out.room(2 * cell.size() + 2), cell, delimiter));
        return;
    }
    std::string quoted(2 * cell.size() + 2, '\0');
    quoted.resize(static_cast<std::size_t>(putCsvCell(quoted.data(), cell, delimiter) - quoted.data()));
    out.append(quoted);
}

} // namespace tarnovel::tag_table
