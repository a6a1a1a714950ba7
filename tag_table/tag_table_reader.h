// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::tag_table {

// Splits a CSV table into records as libcsv parses it (quotes, doubled
// quotes, delimiters and line breaks inside quotes, CR, LF or CRLF). Each
// record's own bytes are passed on as they arrive, so that a caller can write
// the record back exactly as it came without holding it. The delimiter is
// given, or named by a first line "sep=;" as Excel writes and reads it (the
// line's bytes are passed on before the first record's), or else found in the
// first line (comma, semicolon or tab); a UTF-8 BOM stays in the first
// record's bytes but not in its first cell. The encoding is given, or decided
// once from the table's first kEncodingSample bytes (tableEncodingOf), which
// are held until then.
class TagTableReader {
  public:
    // Cells are kept up to this many bytes: one more than any address or
    // column name the program takes, so a cut cell is still known as too long.
    static constexpr std::size_t kKeptCellBytes = 4097;

    struct Record {
        // Every cell, or with columns chosen by the sink, the cell in each of
        // them (cells[k] is the cell in column columns()[k], when cellCount
        // reaches it). Each is cut to kKeptCellBytes.
        const std::vector<std::string> &cells;
        std::size_t cellCount = 0;
        bool blank = true;    // every cell is blank, in full
        std::size_t line = 0; // the line the record starts on, from 1
        // The line of a quote that is never closed, when this record holds it;
        // the lines after it are read again with quotes as plain characters.
        std::size_t unclosedQuoteLine = 0;
        char delimiter = ',';
        std::string_view encoding = "utf-8"; // the table's, as tableTextToUtf8 takes it
        bool foreign = false;                // a cell is not valid in it, though the table's start is
        bool ascii = false;                  // known to hold no byte past ASCII: no cell needs decoding
    };

    // Receives, for each record in turn: its bytes (blank lines before it
    // included, in any number of pieces), then the record, then its ending
    // ("\n", "\r\n" or "\r"; none for a last record without one).
    class Sink {
      public:
        virtual ~Sink() = default;
        virtual void bytes(std::string_view bytes) = 0;
        virtual void record(const Record &record) = 0;
        virtual void ending(std::string_view ending) = 0;
        // The 0-based columns whose cells later records need, asked before
        // the first record and after each one; empty for every cell.
        virtual std::vector<std::size_t> columns() const { return {}; }
    };

    // An empty `encoding` is decided from the table's start.
    explicit TagTableReader(Sink &sink, std::optional<char> delimiter = std::nullopt,
                            std::string encoding = {});
    TagTableReader(const TagTableReader &) = delete;
    TagTableReader &operator=(const TagTableReader &) = delete;
    ~TagTableReader();

    void feed(std::string_view bytes);
    void finish();
    char delimiter() const { return m_delimiter.value_or(','); }
    // The table's encoding, once its first record has come.
    const std::string &encoding() const { return m_encoding; }

  private:
    static void onCell(void *cell, std::size_t size, void *self);
    static void onEnd(int terminator, void *self);
    void start(bool whole);
    void parse(std::string_view bytes);
    void parseByte(char byte);
    void endRecord(std::size_t unclosedQuoteLine);
    void passBytes();
    void hold(char byte);
    void releaseHeld();
    void startRecord();
    bool quoteOpen() const;
    void rereadUnclosedQuote();

    Sink &m_sink;
    std::optional<char> m_delimiter;
    std::string m_encoding;
    struct Parser; // libcsv's, kept out of this header
    std::unique_ptr<Parser> m_parser;
    std::string m_head; // the bytes up to the first line's end, until the delimiter is known
    bool m_started = false;
    std::string m_passing; // the current record's bytes not yet passed on
    // From the first line break inside an open quote: the bytes to read again
    // if the quote is never closed.
    std::vector<std::string> m_held; // in pieces, so that it never needs twice its size
    bool m_holding = false;
    bool m_quotesPlain = false; // after an unclosed quote
    std::vector<std::size_t> m_columns;
    std::vector<std::string> m_cells;
    std::size_t m_cellCount = 0;
    bool m_blank = true;
    bool m_foreign = false;
    bool m_ascii = true;
    bool m_begun = false;     // the current record has a byte other than a line break
    bool m_pendingCr = false; // a record ended with CR: an LF may still belong to it
    bool m_justEnded = false; // set by onEnd during the byte being fed
    bool m_hasBytes = false;  // the current record has bytes, passed on or not
    int m_terminator = 0;
    std::size_t m_line = 1; // the line of the byte being fed
    std::size_t m_recordLine = 1;
    std::size_t m_quoteLine = 0; // where the current quoted field began
    bool m_lastWasCr = false;
};

// Feeds `file` to `reader` while `more` says so, and finishes it when the
// file was read whole. Gives 0, or the system's error number of a failed read.
int feedFile(std::FILE *file, TagTableReader &reader, const std::function<bool()> &more);

// The delimiter a header line uses: whichever of comma, semicolon and tab
// occurs most often outside quotes; a comma when none does.
char detectDelimiter(std::string_view line);

} // namespace tarnovel::tag_table
