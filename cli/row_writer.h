// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/row_cells.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

enum class OutputFormat { Text, Csv, Json };

// Buffered writing to a stream; a failed write is remembered, not thrown.
class Output {
  public:
    explicit Output(std::FILE *file) : m_file(file), m_buffer(kSize) {}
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
        char *out = m_buffer.data() + m_used;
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

  private:
    static constexpr std::size_t kSize = 1 << 18;
    void write(std::string_view bytes);

    std::FILE *m_file;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    bool m_failed = false;
};

// One cell as RFC 4180 wants it: quoted, with doubled quotes, only where it
// holds a comma, a quote or a line break.
void appendCsvCell(Output &out, std::string_view cell);

// Writes result rows in one format, streaming; extra columns (the values of
// a live read) follow the converter's.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    virtual void writeRow(const RowCells &cells, const std::vector<std::string_view> &extra) = 0;
    virtual void finish() = 0;
};

std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, Output &out,
                                         std::vector<std::string_view> extraColumns = {});

} // namespace tarnovel::cli
