// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/tag_table_reader.h"

#include <array>

namespace tarnovel::cli {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// libcsv's parser state inside a field; with `quoted` set, a quote is still open.
constexpr int kFieldBegun = 2;

} // namespace

char detectDelimiter(std::string_view line) {
    std::array<std::size_t, 3> counts{};
    constexpr std::array<char, 3> kDelimiters = {',', ';', '\t'};
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        }
        for (std::size_t i = 0; i < kDelimiters.size() && !quoted; ++i) {
            counts[i] += c == kDelimiters[i] ? 1 : 0;
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < counts.size(); ++i) {
        best = counts[i] > counts[best] ? i : best;
    }
    return kDelimiters[best];
}

TagTableReader::TagTableReader(Callback onRecord, std::optional<char> delimiter)
    : m_onRecord(std::move(onRecord)), m_delimiter(delimiter) {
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
    const std::size_t unclosed = m_unclosedLine != 0 && m_pendingLine == m_unclosedLine ? m_unclosedLine : 0;
    m_onRecord(Record{m_pendingRaw, ending, m_pendingCells, m_pendingLine, unclosed, delimiter()});
}

void TagTableReader::feed(std::string_view bytes) {
    if (m_started) {
        parse(bytes);
        return;
    }
    // Hold the bytes until the first line is whole, to find its delimiter.
    m_head.append(bytes);
    const auto content = m_head.find_first_not_of(std::string(kBom) + "\r\n");
    if (content != std::string::npos && m_head.find_first_of("\r\n", content) != std::string::npos) {
        start();
    } else if (m_head.size() > (1U << 20)) {
        start();
    }
}

void TagTableReader::start() {
    m_started = true;
    std::string_view head = m_head;
    if (!m_delimiter) {
        const auto first = head.find_first_not_of(std::string(kBom) + "\r\n");
        const auto line = first == std::string_view::npos ? std::string_view() : head.substr(first);
        m_delimiter = detectDelimiter(line.substr(0, line.find_first_of("\r\n")));
    }
    csv_set_delim(&m_parser, static_cast<unsigned char>(*m_delimiter));
    if (head.substr(0, kBom.size()) == kBom) {
        m_raw.append(kBom); // written back, but no part of the first cell
        head.remove_prefix(kBom.size());
    }
    parse(head);
    m_head.clear();
    m_head.shrink_to_fit();
}

void TagTableReader::parse(std::string_view bytes) {
    for (const char byte : bytes) {
        parseByte(byte);
    }
}

// One byte at a time, so that the byte that ends a record is known exactly.
void TagTableReader::parseByte(char byte) {
    if (m_pending) {
        if (byte == '\n') {
            emitPending("\r\n");
            csv_parse(&m_parser, &byte, 1, onCell, onEnd, this); // an empty line to libcsv
            m_justEnded = false;
            m_lastWasCr = false; // the CR counted the line already
            m_recordLine = m_line;
            return;
        }
        emitPending("\r");
    }
    // Blank lines before a record belong to its bytes but not to its line number.
    if (m_cells.empty() && byte != '\r' && byte != '\n' &&
        m_raw.find_first_not_of(std::string(kBom) + "\r\n") == std::string::npos) {
        m_recordLine = m_line;
    }
    m_raw.push_back(byte);
    const bool wasQuoted = m_parser.quoted != 0;
    csv_parse(&m_parser, &byte, 1, onCell, onEnd, this);
    if (!wasQuoted && m_parser.quoted != 0) {
        m_quoteLine = m_line;
    }
    // Lines are counted as text editors count them: CRLF, CR or LF.
    if (byte == '\n' && !m_lastWasCr) {
        ++m_line;
    } else if (byte == '\r') {
        ++m_line;
    }
    m_lastWasCr = byte == '\r';
    if (!m_justEnded) {
        return;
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

// A quote that is never closed swallowed the rest of the table into one
// field. Those bytes are read again, quotes as plain characters, so that
// every line is a record and the one with the quote can be named.
void TagTableReader::rereadUnclosedQuote() {
    const std::string rest = std::move(m_raw);
    m_raw.clear();
    m_cells.clear();
    m_unclosedLine = m_quoteLine;
    m_line = m_recordLine;
    m_lastWasCr = false;
    csv_free(&m_parser);
    csv_init(&m_parser, 0);
    csv_set_delim(&m_parser, static_cast<unsigned char>(delimiter()));
    csv_set_quote(&m_parser, '\0');
    parse(rest);
}

void TagTableReader::finish() {
    if (!m_started) {
        start();
    }
    if (m_pending) {
        emitPending("\r");
    }
    if (m_parser.pstate == kFieldBegun && m_parser.quoted != 0) {
        rereadUnclosedQuote();
        if (m_pending) {
            emitPending("\r");
        }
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
