// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csv.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

// Splits a CSV table into records as libcsv parses it (quotes, doubled
// quotes, delimiters and line breaks inside quotes, CR, LF or CRLF), and
// hands over each record's own bytes as well, so that a caller can write the
// record back exactly as it came. The delimiter is given or found in the
// first line (comma, semicolon or tab, as Excel writes them); a UTF-8 BOM
// stays in the first record's bytes but not in its first cell.
class TagTableReader {
  public:
    struct Record {
        std::string_view raw;    // the record's bytes, blank lines before it included, without its ending
        std::string_view ending; // "\n", "\r\n", "\r", or empty for a last record without one
        const std::vector<std::string> &cells;
        std::size_t line = 0; // the line the record starts on, from 1
        // The line of a quote that is never closed, when this record holds it;
        // the lines after it are read again with quotes as plain characters.
        std::size_t unclosedQuoteLine = 0;
        char delimiter = ',';
    };
    using Callback = std::function<void(const Record &)>;

    explicit TagTableReader(Callback onRecord, std::optional<char> delimiter = std::nullopt);
    TagTableReader(const TagTableReader &) = delete;
    TagTableReader &operator=(const TagTableReader &) = delete;
    ~TagTableReader();

    void feed(std::string_view bytes);
    void finish();
    char delimiter() const { return m_delimiter.value_or(','); }

  private:
    static void onCell(void *cell, std::size_t size, void *self);
    static void onEnd(int terminator, void *self);
    void start();
    void parse(std::string_view bytes);
    void parseByte(char byte);
    void emitPending(std::string_view ending);
    void rereadUnclosedQuote();

    Callback m_onRecord;
    std::optional<char> m_delimiter;
    csv_parser m_parser{};
    std::string m_head; // the bytes up to the first line's end, until the delimiter is known
    bool m_started = false;
    std::string m_raw;
    std::vector<std::string> m_cells;
    std::vector<std::string> m_pendingCells;
    std::string m_pendingRaw;
    bool m_pending = false;   // a record ended with CR: an LF may still belong to it
    bool m_justEnded = false; // set by onEnd during the byte being fed
    int m_terminator = 0;
    std::size_t m_line = 1; // the line of the byte being fed
    std::size_t m_recordLine = 1;
    std::size_t m_pendingLine = 1;
    std::size_t m_quoteLine = 0;    // where the current quoted field began
    std::size_t m_unclosedLine = 0; // a quote that was never closed, once known
    bool m_lastWasCr = false;
};

// The delimiter a header line uses: whichever of comma, semicolon and tab
// occurs most often outside quotes; a comma when none does.
char detectDelimiter(std::string_view line);

} // namespace tarnovel::cli
