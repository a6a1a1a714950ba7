// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/line_reader.h"

#include <cerrno>
#include <cstring>

namespace tarnovel::cli {

LineReader::LineReader(std::FILE *file, bool interactive)
    : m_file(file), m_interactive(interactive), m_buffer(interactive ? kLongestAddress + 2 : 1 << 20) {}

std::size_t LineReader::read(char *into, std::size_t room) {
    if (!m_interactive) {
        return std::fread(into, 1, room, m_file);
    }
    // fread would wait for a whole buffer; a line is all a person has typed.
    std::size_t got = 0;
    int c = 0;
    while (got < room && (c = std::getc(m_file)) != EOF) {
        into[got++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    return got;
}

bool LineReader::fill() {
    if (m_eof) {
        return false;
    }
    if (m_begin == 0 && m_end == m_buffer.size()) {
        return false; // full: only an over-long line fills it, and that is cut
    }
    // Move what is left of the current line to the front, then read behind it.
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    const std::size_t got = read(m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got == 0) {
        m_eof = true;
        m_failed = std::ferror(m_file) != 0;
        m_error = m_failed ? (errno != 0 ? errno : EIO) : 0;
        return false;
    }
    m_end += got;
    return true;
}

bool LineReader::start() {
    if (m_started) {
        return true;
    }
    m_started = true;
    while (m_end < 3 && fill()) {
    }
    const std::string_view head(m_buffer.data(), m_end);
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") {
        return false;
    }
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        m_begin = 3;
    }
    return true;
}

std::optional<std::size_t> LineReader::lineEnd(std::size_t from) {
    const char *data = m_buffer.data();
    for (std::size_t i = from; i < m_end; ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            return i;
        }
    }
    return std::nullopt;
}

// CRLF is one ending; a CR at the end of what was read may still be one.
std::size_t LineReader::endingLength(std::size_t at) const {
    return m_buffer[at] == '\r' && at + 1 < m_end && m_buffer[at + 1] == '\n' ? 2 : 1;
}

void LineReader::skipRestOfLine() {
    for (;;) {
        if (const auto end = lineEnd(m_begin)) {
            const bool cr = m_buffer[*end] == '\r';
            m_begin = *end + 1;
            // The LF of a CRLF may come with the next read.
            if (cr && m_begin == m_end) {
                fill();
            }
            if (cr && m_begin < m_end && m_buffer[m_begin] == '\n') {
                ++m_begin;
            }
            return;
        }
        m_begin = m_end = 0;
        if (!fill()) {
            return;
        }
    }
}

std::optional<LineReader::Line> LineReader::next() {
    if (!start()) {
        return std::nullopt;
    }
    std::size_t searched = m_begin;
    for (;;) {
        if (const auto end = lineEnd(searched)) {
            // A CR last in the buffer: read on to see whether an LF follows.
            if (m_buffer[*end] == '\r' && *end + 1 == m_end && !m_eof &&
                !(m_begin == 0 && m_end == m_buffer.size())) {
                const std::size_t offset = *end - m_begin;
                fill(); // moves the line to the front, whatever it reads
                searched = m_begin + offset;
                continue;
            }
            const std::string_view text(m_buffer.data() + m_begin, *end - m_begin);
            m_begin = *end + endingLength(*end);
            if (m_interactive && text == "\x1A") {
                // Ctrl+Z and Enter: the end of typed input on Microsoft Windows.
                m_eof = true;
                m_begin = m_end;
                return std::nullopt;
            }
            if (text.size() > kLongestAddress) {
                return Line{text.substr(0, kLongestAddress), true, ++m_number};
            }
            return Line{text, false, ++m_number};
        }
        if (m_end - m_begin > kLongestAddress + 1) {
            // Keep the start for the error row and throw the rest away.
            const std::size_t number = ++m_number;
            m_held.assign(m_buffer.data() + m_begin, m_buffer.data() + m_begin + kLongestAddress);
            m_begin += kLongestAddress;
            skipRestOfLine();
            return Line{std::string_view(m_held.data(), m_held.size()), true, number};
        }
        const std::size_t offset = m_end - m_begin;
        if (!fill()) {
            if (m_end == m_begin) {
                return std::nullopt;
            }
            // A last line without a line ending.
            const std::string_view text(m_buffer.data() + m_begin, m_end - m_begin);
            m_begin = m_end;
            return Line{text.substr(0, kLongestAddress), text.size() > kLongestAddress, ++m_number};
        }
        searched = m_begin + offset; // fill() moved the line to the front
    }
}

} // namespace tarnovel::cli
