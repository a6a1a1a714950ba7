// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/tag_table_reader.h"

namespace tarnovel::cli {

TagTableReader::TagTableReader(Callback onRecord) : m_onRecord(std::move(onRecord)) {
    csv_init(&m_parser, 0);
}

TagTableReader::~TagTableReader() {
    csv_free(&m_parser);
}

void TagTableReader::onCell(void *cell, std::size_t size, void *self) {
    auto *reader = static_cast<TagTableReader *>(self);
    reader->m_cells.emplace_back(cell == nullptr ? std::string()
                                                 : std::string(static_cast<char *>(cell), size));
}

void TagTableReader::onEnd(int terminator, void *self) {
    auto *reader = static_cast<TagTableReader *>(self);
    reader->m_justEnded = true;
    reader->m_terminator = terminator;
}

void TagTableReader::emitPending(std::string_view ending) {
    m_pending = false;
    m_onRecord(Record{m_pendingRaw, ending, m_pendingCells, m_pendingLine});
}

// One byte at a time, so that the byte that ends a record is known exactly.
void TagTableReader::feed(std::string_view bytes) {
    for (const char byte : bytes) {
        if (m_pending) {
            if (byte == '\n') {
                emitPending("\r\n");
                csv_parse(&m_parser, &byte, 1, onCell, onEnd, this); // an empty line to libcsv
                m_justEnded = false;
                m_lastWasCr = false; // the CR counted the line already
                m_recordLine = m_line;
                continue;
            }
            emitPending("\r");
        }
        // Blank lines before a record belong to its bytes but not to its line number.
        if (m_cells.empty() && byte != '\r' && byte != '\n' &&
            m_raw.find_first_not_of("\r\n") == std::string::npos) {
            m_recordLine = m_line;
        }
        m_raw.push_back(byte);
        csv_parse(&m_parser, &byte, 1, onCell, onEnd, this);
        // Lines are counted as text editors count them: CRLF, CR or LF.
        if (byte == '\n' && !m_lastWasCr) {
            ++m_line;
        } else if (byte == '\r') {
            ++m_line;
        }
        m_lastWasCr = byte == '\r';
        if (!m_justEnded) {
            continue;
        }
        m_justEnded = false;
        m_raw.pop_back(); // the terminator
        m_pendingRaw.swap(m_raw);
        m_pendingCells.swap(m_cells);
        m_pendingLine = m_recordLine;
        m_raw.clear();
        m_cells.clear();
        if (m_terminator == '\r') {
            m_pending = true;
        } else {
            emitPending("\n");
        }
    }
}

void TagTableReader::finish() {
    if (m_pending) {
        emitPending("\r");
    }
    csv_fini(&m_parser, onCell, onEnd, this);
    if (m_justEnded || !m_raw.empty()) {
        m_justEnded = false;
        m_pendingRaw.swap(m_raw);
        m_pendingCells.swap(m_cells);
        m_pendingLine = m_recordLine;
        m_raw.clear();
        m_cells.clear();
        emitPending("");
    }
}

} // namespace tarnovel::cli
