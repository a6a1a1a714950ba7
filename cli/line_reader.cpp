// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/line_reader.h"

#include <cerrno>
#include <cstring>

namespace tarnovel::cli {

LineReader::LineReader(std::FILE *file) : m_file(file), m_buffer(1 << 20) {}

bool LineReader::fill() {
    if (m_eof) {
        return false;
    }
    // Move what is left of the current line to the front, then read behind it.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    const std::size_t got = std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file);
    if (got == 0) {
        m_eof = true;
        m_failed = std::ferror(m_file) != 0;
        m_error = m_failed ? errno : 0;
        return false;
    }
    m_end += got;
    return true;
}

void LineReader::skipRestOfLine() {
    for (;;) {
        const char *data = m_buffer.data();
        const void *newline = std::memchr(data + m_begin, '\n', m_end - m_begin);
        if (newline != nullptr) {
            m_begin = static_cast<std::size_t>(static_cast<const char *>(newline) - data) + 1;
            return;
        }
        m_begin = m_end = 0;
        if (!fill()) {
            return;
        }
    }
}

std::optional<LineReader::Line> LineReader::next() {
    std::size_t searched = m_begin;
    for (;;) {
        const char *data = m_buffer.data();
        const void *found = std::memchr(data + searched, '\n', m_end - searched);
        if (found != nullptr) {
            const auto newline = static_cast<std::size_t>(static_cast<const char *>(found) - data);
            std::string_view text(data + m_begin, newline - m_begin);
            m_begin = newline + 1;
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
            if (text.size() > kLongestAddress) {
                return Line{text.substr(0, kLongestAddress), true, ++m_number};
            }
            return Line{text, false, ++m_number};
        }
        if (m_end - m_begin > kLongestAddress + 1) {
            // Keep the start for the error row and throw the rest away.
            const std::size_t number = ++m_number;
            const std::size_t keep = kLongestAddress;
            std::vector<char> head(data + m_begin, data + m_begin + keep);
            m_begin += keep;
            skipRestOfLine();
            m_held.assign(head.begin(), head.end());
            return Line{std::string_view(m_held.data(), m_held.size()), true, number};
        }
        searched = m_end - m_begin;
        if (!fill()) {
            if (m_end == m_begin) {
                return std::nullopt;
            }
            // A last line without a line ending.
            std::string_view text(m_buffer.data() + m_begin, m_end - m_begin);
            m_begin = m_end;
            if (!text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
            return Line{text.substr(0, kLongestAddress), text.size() > kLongestAddress, ++m_number};
        }
        searched += m_begin; // fill() moved the line to the front
    }
}

} // namespace tarnovel::cli
