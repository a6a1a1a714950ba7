// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csv.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

// Splits a CSV table into records as libcsv parses it (quotes, doubled
// quotes, commas and line breaks inside quotes, CR, LF or CRLF), and hands
// over each record's own bytes as well, so that a caller can write the
// record back exactly as it came.
class TagTableReader {
  public:
    struct Record {
        std::string_view raw;    // the record's bytes, blank lines before it included, without its ending
        std::string_view ending; // "\n", "\r\n", "\r", or empty for a last record without one
        const std::vector<std::string> &cells;
        std::size_t line = 0; // the line the record starts on, from 1
    };
    using Callback = std::function<void(const Record &)>;

    explicit TagTableReader(Callback onRecord);
    TagTableReader(const TagTableReader &) = delete;
    TagTableReader &operator=(const TagTableReader &) = delete;
    ~TagTableReader();

    void feed(std::string_view bytes);
    void finish();

  private:
    static void onCell(void *cell, std::size_t size, void *self);
    static void onEnd(int terminator, void *self);
    void emitPending(std::string_view ending);

    Callback m_onRecord;
    csv_parser m_parser{};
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
    bool m_lastWasCr = false;
};

} // namespace tarnovel::cli
