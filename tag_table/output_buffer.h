// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace tarnovel::tag_table {

// Where buffered bytes go: a stream, a console, a file being saved.
class ByteTarget {
  public:
    virtual ~ByteTarget() = default;
    // False, with errno set, when the bytes could not all be written.
    virtual bool write(std::string_view bytes) = 0;
    virtual bool flush() { return true; }
};

// Buffered writing to a target that outlives it; a failed write is
// remembered, not thrown, and nothing more goes out after it.
class OutputBuffer {
  public:
    explicit OutputBuffer(ByteTarget &target) : m_target(target), m_buffer(new char[kSize]) {}
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;
    ~OutputBuffer() { flush(); }

    void append(std::string_view text) {
        if (text.size() > kSize - m_used) {
            flush();
            if (text.size() > kSize) {
                write(text);
                return;
            }
        }
        // Most pieces are a few bytes, for which a call to memcpy costs more than the copy.
        char *out = m_buffer.get() + m_used;
        if (text.size() <= 16) {
            for (const char c : text) {
                *out++ = c;
            }
        } else {
            std::memcpy(out, text.data(), text.size());
        }
        m_used += text.size();
    }
    void append(char c) {
        if (m_used == kSize) {
            flush();
        }
        m_buffer[m_used++] = c;
    }
    void flush();
    bool failed() const { return m_failed; }
    // The system's error number of the first failed write.
    int error() const { return m_error; }

    // Room for `size` bytes (at most kSize) to be written in place, then
    // taken with commit().
    static constexpr std::size_t kSize = 1 << 18;
    char *room(std::size_t size) {
        if (size > kSize - m_used) {
            flush();
        }
        return m_buffer.get() + m_used;
    }
    void commit(const char *end) { m_used = static_cast<std::size_t>(end - m_buffer.get()); }

  private:
    void write(std::string_view bytes);
    void fail();

    ByteTarget &m_target;
    std::unique_ptr<char[]> m_buffer; // written before it is read: no need to clear it
    std::size_t m_used = 0;
    bool m_failed = false;
    int m_error = 0;
};

// One cell as RFC 4180 wants it (putCsvCell), into the buffer.
void appendCsvCell(OutputBuffer &out, std::string_view cell, char delimiter = ',');

} // namespace tarnovel::tag_table
