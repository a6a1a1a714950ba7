// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/native_io.h"
#include "cli/row_cells.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

enum class OutputFormat { Text, Csv, Json, JsonLines }; // JSON Lines: read only

// Buffered writing to a stream; a failed write is remembered, not thrown.
class Output {
  public:
    explicit Output(std::FILE *file) : m_stream(file), m_buffer(new char[kSize]) {}
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output() { flush(); }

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
    // The encoding of what follows, for a console to show (a tag table's).
    void setEncoding(std::string encoding) { m_stream.setEncoding(std::move(encoding)); }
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

    StreamWriter m_stream;
    std::unique_ptr<char[]> m_buffer; // written before it is read: no need to clear it
    std::size_t m_used = 0;
    bool m_failed = false;
    int m_error = 0;
};

// One cell as RFC 4180 wants it (tag_table::putCsvCell), into the output.
void appendCsvCell(Output &out, std::string_view cell, char delimiter = ',');

// Writes result rows in one format, streaming; extra columns (the values of
// a live read) follow the converter's.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    virtual void writeRow(const RowCells &cells, const std::vector<std::string_view> &extra) = 0;
    // Writes out the rows held so far, for a person waiting at a terminal.
    virtual void writeHeldRows() {}
    virtual void finish() = 0;
};

// The converter's columns a format shows unless --columns chooses: text at
// a terminal shows few, to fit a line of 80 columns; otherwise every one.
std::vector<std::size_t> defaultColumns(OutputFormat format, bool terminal);

// `columns` are indexes into kColumns, in order; empty for every one.
std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, Output &out,
                                         std::vector<std::size_t> columns = {},
                                         std::vector<std::string_view> extraColumns = {});

} // namespace tarnovel::cli
