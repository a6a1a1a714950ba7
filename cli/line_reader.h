// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tag_table/table_columns.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

using tag_table::kLongestAddress;

// Lines of UTF-8 text ended by LF, CRLF or CR alone. A UTF-8 byte order mark
// at the start is skipped; memory stays bounded however long a line is.
class LineReader {
  public:
    struct Line {
        std::string_view text; // without its line ending; cut to kLongestAddress when too long
        bool tooLong = false;
        std::size_t number = 0; // from 1
    };

    // `interactive`: a person types the input, so each line is taken as soon
    // as it is entered instead of waiting for a full buffer, and a line
    // holding only Ctrl+Z ends it.
    explicit LineReader(std::FILE *file, bool interactive = false);

    // Reads the start of the input; false when it starts with a UTF-16 byte
    // order mark, which this reader does not take.
    bool start();

    // The next line, valid until the next call; empty at the end of the input.
    std::optional<Line> next();
    bool failed() const { return m_failed; }
    int error() const { return m_error; } // the system's error number when failed

  private:
    bool fill(); // false at the end of the input
    std::size_t read(char *into, std::size_t room);
    std::optional<std::size_t> lineEnd(std::size_t from); // the index of the line's ending
    std::size_t endingLength(std::size_t at) const;
    void skipRestOfLine();

    std::FILE *m_file;
    bool m_interactive;
    std::vector<char> m_buffer;
    std::vector<char> m_held; // the kept start of an over-long line
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_number = 0;
    bool m_started = false;
    bool m_eof = false;
    bool m_failed = false;
    int m_error = 0;
};

} // namespace tarnovel::cli
