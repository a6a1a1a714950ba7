// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/tag_table_reader.h"

#include "conversion/number_text.h"
#include "tag_table/text_encoding.h"

#include <csv.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace tarnovel::tag_table {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// libcsv's parser state inside a field; with `quoted` set, a quote is still open.
constexpr int kFieldBegun = 2;

// Bytes passed on at a time, so that a long record is never held whole.
constexpr std::size_t kPassAt = 1 << 16;

// Blanks are part of a cell, as in Excel: libcsv would drop those around an
// unquoted one, and a saved table would lose them.
int noBlankIsSpace(unsigned char) {
    return 0;
}

bool isLineBreak(char byte) {
    return byte == '\r' || byte == '\n';
}

// libcsv always has a quote character: one the bytes do not hold makes
// quotes plain. Were every byte there, a quote would only join lines, and no
// byte is lost either way.
unsigned char unusedByte(const std::vector<std::string> &pieces) {
    std::array<bool, 256> used{};
    for (const std::string &piece : pieces) {
        for (const char byte : piece) {
            used[static_cast<unsigned char>(byte)] = true;
        }
    }
    std::size_t unused = 0;
    while (unused + 1 < used.size() && used[unused]) {
        ++unused;
    }
    return static_cast<unsigned char>(unused);
}

// The end of the line break at `at`, a CR's LF with it; npos when the bytes
// may not hold all of it yet.
std::size_t afterLineBreak(std::string_view text, std::size_t at) {
    if (text[at] == '\n') {
        return at + 1;
    }
    if (at + 1 >= text.size()) {
        return std::string_view::npos;
    }
    return at + (text[at + 1] == '\n' ? 2 : 1);
}

// Where the first line with content starts, past a BOM and blank lines.
std::size_t firstContent(std::string_view head) {
    return head.find_first_not_of(std::string(kBom) + "\r\n");
}

// Excel's "sep=;" line names the delimiter and holds nothing else.
std::optional<char> sepLine(std::string_view line) {
    if (line.size() == 5 && (line.substr(0, 4) == "sep=" || line.substr(0, 4) == "SEP=")) {
        return line[4];
    }
    return std::nullopt;
}

} // namespace

struct TagTableReader::Parser {
    csv_parser csv{};
};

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

TagTableReader::TagTableReader(Sink &sink, std::optional<char> delimiter, std::string encoding)
    : m_sink(sink), m_delimiter(delimiter), m_encoding(std::move(encoding)),
      m_parser(std::make_unique<Parser>()) {
    csv_init(&m_parser->csv, 0);
    csv_set_blk_size(&m_parser->csv, kPassAt); // a long field grows in steps, not byte by byte
    csv_set_space_func(&m_parser->csv, noBlankIsSpace);
    startRecord();
}

TagTableReader::~TagTableReader() {
    csv_free(&m_parser->csv);
}

void TagTableReader::onCell(void *cell, std::size_t size, void *self) {
    auto *reader = static_cast<TagTableReader *>(self);
    const std::string_view text =
        cell == nullptr ? std::string_view() : std::string_view(static_cast<char *>(cell), size);
    reader->m_blank = reader->m_blank && trimBlanks(text).empty();
    if (!isAscii(text)) {
        reader->m_ascii = false;
        reader->m_foreign = reader->m_foreign || (needsDecoding(text, reader->m_encoding) &&
                                                  !fitsEncoding(text, reader->m_encoding));
    }
    const std::size_t index = reader->m_cellCount++;
    if (reader->m_columns.empty()) {
        reader->m_cells.emplace_back(text.substr(0, kKeptCellBytes));
        return;
    }
    for (std::size_t k = 0; k < reader->m_columns.size(); ++k) {
        if (reader->m_columns[k] == index) {
            reader->m_cells[k] = text.substr(0, kKeptCellBytes);
        }
    }
}

void TagTableReader::onEnd(int terminator, void *self) {
    auto *reader = static_cast<TagTableReader *>(self);
    reader->m_justEnded = true;
    reader->m_terminator = terminator;
}

bool TagTableReader::quoteOpen() const {
    return m_parser->csv.pstate == kFieldBegun && m_parser->csv.quoted != 0;
}

void TagTableReader::passBytes() {
    if (!m_passing.empty()) {
        m_sink.bytes(m_passing);
        m_passing.clear();
    }
}

void TagTableReader::startRecord() {
    m_columns = m_sink.columns();
    m_cells.assign(m_columns.size(), std::string());
    m_cellCount = 0;
    m_blank = true;
    m_foreign = false;
    m_ascii = true;
    m_begun = false;
    m_hasBytes = false;
}

void TagTableReader::endRecord(std::size_t unclosedQuoteLine) {
    passBytes();
    m_sink.record(Record{m_cells, m_cellCount, m_blank, m_recordLine, unclosedQuoteLine, delimiter(),
                         m_encoding, m_foreign, m_ascii});
    startRecord();
}

void TagTableReader::hold(char byte) {
    if (m_held.empty() || m_held.back().size() >= kPassAt) {
        m_held.emplace_back().reserve(kPassAt);
    }
    m_held.back().push_back(byte);
}

// The quote closed after all: its lines are one record, as parsed.
void TagTableReader::releaseHeld() {
    passBytes();
    for (const std::string &piece : m_held) {
        m_sink.bytes(piece);
    }
    m_held.clear();
    m_holding = false;
}

void TagTableReader::feed(std::string_view bytes) {
    if (m_started) {
        parse(bytes);
        return;
    }
    // Hold the bytes until the first line is whole, to find its delimiter;
    // after a "sep=" line, until the line after it is.
    m_head.append(bytes);
    const std::string_view head = m_head;
    const std::size_t content = firstContent(head);
    std::size_t end = content == std::string_view::npos ? content : head.find_first_of("\r\n", content);
    if (end != std::string_view::npos && sepLine(head.substr(content, end - content))) {
        const std::size_t next = afterLineBreak(head, end);
        end = next == std::string_view::npos ? next : head.find_first_of("\r\n", next);
    }
    // The encoding is decided from the table's start, whole or as much as a sample.
    const bool sampled = !m_encoding.empty() || m_head.size() >= kEncodingSample;
    if ((end != std::string_view::npos && sampled) || m_head.size() > (1U << 20)) {
        start(false);
    }
}

void TagTableReader::start(bool whole) {
    m_started = true;
    if (m_encoding.empty()) {
        m_encoding = tableEncodingOf(m_head, !whole);
    }
    std::string head = std::move(m_head);
    m_head.clear();
    std::string_view rest = head;
    const std::size_t content = firstContent(rest);
    const std::string_view first =
        content == std::string_view::npos ? std::string_view() : rest.substr(content);
    const std::string_view line = first.substr(0, first.find_first_of("\r\n"));
    const auto named = sepLine(line);
    if (!m_delimiter) {
        m_delimiter = named ? *named : detectDelimiter(line);
    }
    csv_set_delim(&m_parser->csv, static_cast<unsigned char>(*m_delimiter));
    if (named) {
        // The line is passed on as it is, with what comes before it, as no record's.
        const std::size_t lineEnd = content + line.size();
        const std::size_t next = lineEnd < rest.size() ? afterLineBreak(rest, lineEnd) : lineEnd;
        const std::size_t end = next == std::string_view::npos ? rest.size() : next;
        bool afterCr = false;
        for (const char byte : rest.substr(0, end)) {
            m_line += byte == '\r' || (byte == '\n' && !afterCr) ? 1 : 0;
            afterCr = byte == '\r';
        }
        m_passing.append(rest.substr(0, end));
        m_hasBytes = true;
        rest.remove_prefix(end);
    } else if (rest.substr(0, kBom.size()) == kBom) {
        m_passing.append(kBom); // written back, but no part of the first cell
        m_hasBytes = true;
        rest.remove_prefix(kBom.size());
    }
    parse(rest);
}

void TagTableReader::parse(std::string_view bytes) {
    for (const char byte : bytes) {
        parseByte(byte);
    }
}

// One byte at a time, so that the byte that ends a record is known exactly.
void TagTableReader::parseByte(char byte) {
    if (m_pendingCr) {
        m_pendingCr = false;
        if (byte == '\n') {
            m_sink.ending("\r\n");
            csv_parse(&m_parser->csv, &byte, 1, onCell, onEnd, this); // an empty line to libcsv
            m_justEnded = false;
            m_lastWasCr = false; // the CR counted the line already
            m_recordLine = m_line;
            return;
        }
        m_sink.ending("\r");
    }
    // Blank lines before a record belong to its bytes but not to its line number.
    if (!m_begun && !isLineBreak(byte)) {
        m_begun = true;
        m_recordLine = m_line;
    }
    const bool wasQuoted = m_parser->csv.quoted != 0;
    csv_parse(&m_parser->csv, &byte, 1, onCell, onEnd, this);
    if (!wasQuoted && m_parser->csv.quoted != 0) {
        m_quoteLine = m_line;
    }
    // Lines are counted as text editors count them: CRLF, CR or LF.
    if (byte == '\r' || (byte == '\n' && !m_lastWasCr)) {
        ++m_line;
    }
    m_lastWasCr = byte == '\r';
    if (m_holding && m_parser->csv.quoted == 0) {
        releaseHeld();
    }
    if (m_justEnded) {
        m_justEnded = false;
        endRecord(0);
        if (m_terminator == '\r') {
            m_pendingCr = true;
        } else {
            m_sink.ending("\n");
        }
        return;
    }
    m_hasBytes = true;
    m_holding = m_holding || (!m_quotesPlain && isLineBreak(byte) && quoteOpen());
    if (m_holding) {
        hold(byte);
        return;
    }
    m_passing.push_back(byte);
    if (m_passing.size() >= kPassAt) {
        passBytes();
    }
}

// A quote that is never closed swallowed the rest of the table into one
// field. The record that holds it ends with its line; the lines after it are
// read again, quotes as plain characters, so that each is a record.
void TagTableReader::rereadUnclosedQuote() {
    const std::vector<std::string> rest = std::move(m_held);
    m_held.clear();
    m_holding = false;
    endRecord(m_quoteLine);
    csv_free(&m_parser->csv);
    csv_init(&m_parser->csv, 0);
    csv_set_blk_size(&m_parser->csv, kPassAt);
    csv_set_space_func(&m_parser->csv, noBlankIsSpace);
    csv_set_delim(&m_parser->csv, static_cast<unsigned char>(delimiter()));
    csv_set_quote(&m_parser->csv, unusedByte(rest));
    m_quotesPlain = true;
    m_line = m_quoteLine + 1;
    m_recordLine = m_line;
    m_lastWasCr = false;
    bool first = true;
    for (std::string_view piece : rest) {
        if (first) {
            // The line break that held bytes begin with ends the quote's record.
            first = false;
            m_pendingCr = piece.front() == '\r';
            if (!m_pendingCr) {
                m_sink.ending("\n");
            }
            piece.remove_prefix(1);
        }
        parse(piece);
    }
}

void TagTableReader::finish() {
    if (!m_started) {
        start(true);
    }
    if (m_pendingCr) {
        m_pendingCr = false;
        m_sink.ending("\r");
    }
    if (quoteOpen() && !m_quotesPlain) {
        rereadUnclosedQuote();
        if (m_pendingCr) {
            m_pendingCr = false;
            m_sink.ending("\r");
        }
    } else if (m_holding) {
        releaseHeld(); // a quote closed by the table's last byte
    }
    csv_fini(&m_parser->csv, onCell, onEnd, this);
    if (m_justEnded || m_hasBytes) {
        m_justEnded = false;
        endRecord(0);
    }
}

int feedFile(std::FILE *file, TagTableReader &reader, const std::function<bool()> &more) {
    std::array<char, 1 << 16> buffer{};
    std::size_t got = 0;
    while (more() && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        reader.feed({buffer.data(), got});
    }
    if (std::ferror(file) != 0) {
        return errno != 0 ? errno : EIO; // a failed read may leave no reason of its own
    }
    if (more()) {
        reader.finish();
    }
    return 0;
}

} // namespace tarnovel::tag_table
