// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/row_writer.h"

#include "cli/printable.h"
#include "tag_table/csv_cell.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace tarnovel::cli {

using tag_table::putCsvCell;

void Output::write(std::string_view bytes) {
    // After a failed write nothing more goes out: the output is already incomplete.
    if (!m_failed && !bytes.empty() && !m_stream.write(bytes)) {
        fail();
    }
}

void Output::fail() {
    if (!m_failed) {
        m_error = errno;
    }
    m_failed = true;
}

void Output::flush() {
    write({m_buffer.get(), m_used});
    m_used = 0;
    if (!m_failed && !m_stream.flush()) {
        fail();
    }
}

void appendCsvCell(Output &out, std::string_view cell, char delimiter) {
    if (2 * cell.size() + 2 <= Output::kSize) {
        out.commit(putCsvCell(out.room(2 * cell.size() + 2), cell, delimiter));
        return;
    }
    std::string quoted(2 * cell.size() + 2, '\0');
    quoted.resize(static_cast<std::size_t>(putCsvCell(quoted.data(), cell, delimiter) - quoted.data()));
    out.append(quoted);
}

namespace {

std::vector<std::size_t> everyColumn() {
    std::vector<std::size_t> columns(kColumns.size());
    for (std::size_t column = 0; column < columns.size(); ++column) {
        columns[column] = column;
    }
    return columns;
}

class CsvWriter final : public RowWriter {
  public:
    CsvWriter(Output &out, std::vector<std::size_t> columns, std::vector<std::string_view> extra)
        : m_out(out), m_columns(std::move(columns)), m_every(m_columns == everyColumn()) {
        bool first = true;
        for (const auto column : m_columns) {
            header(kColumns[column], first);
        }
        for (const auto column : extra) {
            header(column, first);
        }
        m_out.append(tag_table::kRecordEnd);
    }

    void writeRow(const RowCells &cells, const std::vector<std::string_view> &extra) override {
        if (m_every) {
            writeEveryCell(cells);
        } else {
            for (std::size_t i = 0; i < m_columns.size(); ++i) {
                if (i > 0) {
                    m_out.append(',');
                }
                appendCsvCell(m_out, cells[m_columns[i]]);
            }
        }
        for (const auto cell : extra) {
            m_out.append(',');
            appendCsvCell(m_out, cell);
        }
        m_out.append(tag_table::kRecordEnd);
    }

    void finish() override { m_out.flush(); }

  private:
    // Only the input and the texts can hold a comma or a quote; the model's
    // own cells never do. A row is written in place.
    void writeEveryCell(const RowCells &cells) {
        const std::string_view input = cells[kInput];
        const std::string_view middle = cells.csvMiddle();
        const std::string_view warning = cells[kWarning];
        const std::string_view error = cells[kError];
        const std::size_t most =
            2 * (input.size() + warning.size() + error.size()) + RowCells::kScratchSize + 16;
        if (most <= Output::kSize) {
            char *out = putCsvCell(m_out.room(most), input);
            *out++ = ',';
            std::memcpy(out, cells.csvMiddleBlock(), RowCells::kScratchSize);
            out += middle.size();
            *out++ = ',';
            out = putCsvCell(out, warning);
            *out++ = ',';
            out = putCsvCell(out, error);
            m_out.commit(out);
        } else {
            appendCsvCell(m_out, input);
            m_out.append(',');
            m_out.append(middle);
            m_out.append(',');
            appendCsvCell(m_out, warning);
            m_out.append(',');
            appendCsvCell(m_out, error);
        }
    }

    void header(std::string_view column, bool &first) {
        if (!first) {
            m_out.append(',');
        }
        first = false;
        m_out.append(column);
    }

    Output &m_out;
    std::vector<std::size_t> m_columns;
    bool m_every; // every column in order: the fast path
};

// Numbers where the column is one, null where a cell is empty.
class JsonWriter final : public RowWriter {
  public:
    JsonWriter(Output &out, std::vector<std::size_t> columns, std::vector<std::string_view> extra)
        : m_out(out), m_columns(std::move(columns)), m_extra(std::move(extra)) {
        m_out.append("[");
    }

    // The keys are the fixed column names; each value is null, a number, or
    // a string that nlohmann-json quotes wherever it needs escaping.
    void writeRow(const RowCells &cells, const std::vector<std::string_view> &extra) override {
        m_out.append(m_rows++ == 0 ? "\n  {" : ",\n  {");
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const std::size_t column = m_columns[i];
            member(i == 0, kColumns[column], cells[column], isNumberColumn(column));
        }
        for (std::size_t i = 0; i < extra.size() && i < m_extra.size(); ++i) {
            member(false, m_extra[i], extra[i], false);
        }
        m_out.append('}');
    }

    void finish() override {
        m_out.append(m_rows == 0 ? "]\n" : "\n]\n");
        m_out.flush();
    }

  private:
    void member(bool first, std::string_view key, std::string_view cell, bool number) {
        m_out.append(first ? "\"" : ",\"");
        m_out.append(key);
        m_out.append("\":");
        long long parsed = 0;
        if (cell.empty()) {
            m_out.append("null");
        } else if (number &&
                   std::from_chars(cell.data(), cell.data() + cell.size(), parsed).ec == std::errc{}) {
            m_out.append(cell);
        } else if (std::none_of(cell.begin(), cell.end(), [](char c) {
                       return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
                   })) {
            m_out.append('"');
            m_out.append(cell);
            m_out.append('"');
        } else {
            m_out.append(nlohmann::json(std::string(cell))
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
    }

    Output &m_out;
    std::vector<std::size_t> m_columns;
    std::vector<std::string_view> m_extra;
    std::size_t m_rows = 0;
};

// Aligned columns for people. Rows are held in blocks so that a long stream
// still needs little memory; columns only ever widen.
class TextWriter final : public RowWriter {
  public:
    TextWriter(Output &out, std::vector<std::size_t> chosen, std::vector<std::string_view> extra)
        : m_out(out), m_chosen(std::move(chosen)), m_columns(m_chosen.size() + extra.size()),
          m_widths(m_columns, 0) {
        for (const auto column : m_chosen) {
            keep(kColumns[column]);
        }
        for (const auto column : extra) {
            keep(column);
        }
    }

    void writeRow(const RowCells &cells, const std::vector<std::string_view> &extra) override {
        for (const auto column : m_chosen) {
            keep(cells[column]);
        }
        for (std::size_t i = 0; i < m_columns - m_chosen.size(); ++i) {
            keep(i < extra.size() ? extra[i] : std::string_view());
        }
        if (m_cells.size() >= kBlock * m_columns) {
            writeBlock();
        }
    }

    void writeHeldRows() override { writeBlock(); }

    void finish() override {
        writeBlock();
        m_out.flush();
    }

  private:
    static constexpr std::size_t kBlock = 1024;

    struct Cell {
        std::size_t offset;
        std::size_t size;
        std::size_t width;
    };

    // A block's cells live in one string, row after row.
    void keep(std::string_view text) {
        const Cell cell{m_text.size(), text.size(), displayWidth(text)};
        m_text.append(text);
        std::size_t &width = m_widths[m_cells.size() % m_columns];
        width = std::max(width, cell.width);
        m_cells.push_back(cell);
    }

    void writeBlock() {
        for (std::size_t row = 0; row < m_cells.size(); row += m_columns) {
            std::size_t last = m_columns;
            while (last > 0 && m_cells[row + last - 1].size == 0) {
                --last;
            }
            for (std::size_t i = 0; i < last; ++i) {
                const Cell &cell = m_cells[row + i];
                m_out.append(std::string_view(m_text).substr(cell.offset, cell.size));
                if (i + 1 < last) {
                    appendBlanks(m_widths[i] - cell.width + 2);
                }
            }
            m_out.append('\n');
        }
        m_cells.clear();
        m_text.clear();
    }

    void appendBlanks(std::size_t count) {
        static constexpr std::string_view kBlanks = "                                ";
        for (; count > 0; count -= std::min(count, kBlanks.size())) {
            m_out.append(kBlanks.substr(0, std::min(count, kBlanks.size())));
        }
    }

    Output &m_out;
    std::vector<std::size_t> m_chosen;
    std::size_t m_columns;             // the chosen and the extra ones
    std::vector<std::size_t> m_widths; // only ever widen
    std::vector<Cell> m_cells;
    std::string m_text;
};

} // namespace

std::vector<std::size_t> defaultColumns(OutputFormat format, bool terminal) {
    if (format == OutputFormat::Text && terminal) {
        return {kInput, kPlc, kReference, kOffset, kWarning, kError};
    }
    return everyColumn();
}

std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, Output &out, std::vector<std::size_t> columns,
                                         std::vector<std::string_view> extra) {
    if (columns.empty()) {
        columns = everyColumn();
    }
    switch (format) {
    case OutputFormat::Csv:
        return std::make_unique<CsvWriter>(out, std::move(columns), std::move(extra));
    case OutputFormat::Json:
    case OutputFormat::JsonLines:
        return std::make_unique<JsonWriter>(out, std::move(columns), std::move(extra));
    case OutputFormat::Text:
        break;
    }
    return std::make_unique<TextWriter>(out, std::move(columns), std::move(extra));
}

} // namespace tarnovel::cli
