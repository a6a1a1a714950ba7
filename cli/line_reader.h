// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

// The longest address a line may hold; a longer line becomes an error row.
inline constexpr std::size_t kLongestAddress = 4096;

// Reads lines in large blocks, whatever their length, ending in LF or CRLF.
class LineReader {
  public:
    struct Line {
        std::string_view text; // without its line ending; cut to kLongestAddress when too long
        bool tooLong = false;
        std::size_t number = 0; // from 1
    };

    explicit LineReader(std::FILE *file);
    // The next line, valid until the next call; empty at the end of the input.
    std::optional<Line> next();
    bool failed() const { return m_failed; }
    int error() const { return m_error; } // the system's error number when failed

  private:
    bool fill(); // false at the end of the input
    void skipRestOfLine();

    std::FILE *m_file;
    std::vector<char> m_buffer;
    std::vector<char> m_held; // the kept start of an over-long line
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::size_t m_number = 0;
    bool m_eof = false;
    bool m_failed = false;
    int m_error = 0;
};

} // namespace tarnovel::cli
