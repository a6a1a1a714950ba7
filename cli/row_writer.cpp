// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/row_writer.h"

#include "tag_table/csv_rows.h"
#include "tag_table/printable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tarnovel::cli {

using tag_table::displayWidth;

void RowWriter::writeCells(const RowCells &cells) {
    m_row.clear();
    for (const std::size_t column : m_converterColumns) {
        m_row.push_back({cells[column], isNumberColumn(column) ? JsonKind::Number : JsonKind::Text});
    }
    writeRow(m_row);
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
    CsvWriter(Output &out, const std::vector<std::string_view> &names, bool every)
        : m_out(out), m_rows(out), m_every(every) {
        for (const auto name : names) {
            m_rows.cell(name);
        }
        m_rows.endRecord();
    }

    void writeRow(const std::vector<OutCell> &cells) override {
        for (const OutCell &cell : cells) {
            m_rows.cell(cell.text);
        }
        m_rows.endRecord();
    }

    void writeCells(const RowCells &cells) override {
        if (m_every) {
            m_rows.everyCell(cells);
        } else {
            RowWriter::writeCells(cells);
        }
    }

    void finish() override { m_out.flush(); }

  private:
    Output &m_out;
    tag_table::CsvRows m_rows;
    bool m_every; // the converter's every column in order: the fast path
};

// A JSON array with a row an object a line, or JSON Lines: one object a
// line. Numbers where the column is one, null where a cell is empty.
class JsonWriter final : public RowWriter {
  public:
    JsonWriter(Output &out, std::vector<std::string_view> names, bool lines)
        : m_out(out), m_names(std::move(names)), m_lines(lines) {
        if (!m_lines) {
            m_out.append("[");
        }
    }

    void writeRow(const std::vector<OutCell> &cells) override {
        if (!m_lines) {
            m_out.append(m_rows == 0 ? "\n  " : ",\n  ");
        }
        ++m_rows;
        m_out.append('{');
        for (std::size_t i = 0; i < cells.size() && i < m_names.size(); ++i) {
            member(i == 0, m_names[i], cells[i]);
        }
        m_out.append('}');
        if (m_lines) {
            m_out.append('\n');
        }
    }

    void finish() override {
        if (!m_lines) {
            m_out.append(m_rows == 0 ? "]\n" : "\n]\n");
        }
        m_out.flush();
    }

  private:
    // The keys are the fixed column names; a string is quoted by
    // nlohmann-json wherever it needs escaping.
    void member(bool first, std::string_view key, const OutCell &cell) {
        if (!first) {
            m_out.append(',');
        }
        if (cell.json == JsonKind::Members && !cell.text.empty()) {
            m_out.append(cell.text);
            return;
        }
        m_out.append('"');
        m_out.append(key);
        m_out.append("\":");
        const std::string_view text = cell.text;
        long long parsed = 0;
        if (text.empty()) {
            m_out.append("null");
        } else if (cell.json == JsonKind::Value ||
                   (cell.json == JsonKind::Number &&
                    std::from_chars(text.data(), text.data() + text.size(), parsed).ec == std::errc{})) {
            m_out.append(text);
        } else if (std::none_of(text.begin(), text.end(), [](char c) {
                       return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 ||
                              static_cast<unsigned char>(c) >= 0x80;
                   })) {
            m_out.append('"');
            m_out.append(text);
            m_out.append('"');
        } else {
            m_out.append(nlohmann::json(std::string(text))
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        }
    }

    Output &m_out;
    std::vector<std::string_view> m_names;
    bool m_lines;
    std::size_t m_rows = 0;
};

// Aligned columns for people, by display width. Rows are held in blocks so
// that a long stream still needs little memory; columns only ever widen.
class TextWriter final : public RowWriter {
  public:
    TextWriter(Output &out, const std::vector<std::string_view> &names, bool header)
        : m_out(out), m_columns(names.size()), m_widths(m_columns, 0) {
        if (header) {
            for (const auto name : names) {
                keep(name);
            }
        }
    }

    void writeRow(const std::vector<OutCell> &cells) override {
        for (std::size_t i = 0; i < m_columns; ++i) {
            keep(i < cells.size() ? cells[i].text : std::string_view());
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
    std::size_t m_columns;
    std::vector<std::size_t> m_widths; // only ever widen
    std::vector<Cell> m_cells;
    std::string m_text;
};

} // namespace

std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, Output &out,
                                         std::vector<std::string_view> names,
                                         std::vector<std::size_t> converterColumns, bool textHeader) {
    std::unique_ptr<RowWriter> writer;
    switch (format) {
    case OutputFormat::Csv:
        writer = std::make_unique<CsvWriter>(out, names, converterColumns == everyColumn());
        break;
    case OutputFormat::Json:
    case OutputFormat::JsonLines:
        writer = std::make_unique<JsonWriter>(out, std::move(names), format == OutputFormat::JsonLines);
        break;
    case OutputFormat::Text:
        writer = std::make_unique<TextWriter>(out, names, textHeader);
        break;
    }
    writer->m_converterColumns = std::move(converterColumns);
    return writer;
}

std::vector<std::size_t> defaultColumns(OutputFormat format, bool terminal) {
    if (format == OutputFormat::Text && terminal) {
        return {kInput, kPlc, kReference, kOffset, kWarning, kError};
    }
    return everyColumn();
}

std::unique_ptr<RowWriter> makeConverterWriter(OutputFormat format, Output &out,
                                               std::vector<std::size_t> columns) {
    if (columns.empty()) {
        columns = everyColumn();
    }
    std::vector<std::string_view> names;
    for (const std::size_t column : columns) {
        names.push_back(kColumns[column]);
    }
    return makeRowWriter(format, out, std::move(names), std::move(columns));
}

} // namespace tarnovel::cli
