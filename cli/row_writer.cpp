// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/row_writer.h"

#include "live_read/read_log.h"
#include "live_read/value_text.h"
#include "tag_table/csv_rows.h"
#include "tag_table/printable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tarnovel::cli {

using tag_table::displayWidth;

RowWriter::RowWriter(std::vector<std::size_t> columns)
    : m_columns(std::move(columns)), m_readTexts(m_columns.size()) {}

std::string_view RowWriter::text(std::size_t i, const RowCells &cells, const live::ReadCells *read) {
    const std::size_t column = m_columns[i];
    if (column < kColumns.size()) {
        return cells[column];
    }
    m_readTexts[i] = read != nullptr ? live::readCellText(column, cells, *read) : std::string();
    return m_readTexts[i];
}

namespace {

std::vector<std::size_t> everyColumn() {
    std::vector<std::size_t> columns(kColumns.size());
    for (std::size_t column = 0; column < columns.size(); ++column) {
        columns[column] = column;
    }
    return columns;
}

// The names of the columns, in order.
std::vector<std::string_view> namesOf(const std::vector<std::size_t> &columns) {
    std::vector<std::string_view> names;
    for (const std::size_t column : columns) {
        names.push_back(live::readColumnName(column));
    }
    return names;
}

class CsvWriter final : public RowWriter {
  public:
    CsvWriter(Output &out, std::vector<std::size_t> columns, std::string_view timeHeading)
        : RowWriter(std::move(columns)), m_out(out), m_rows(out), m_every(m_columns == everyColumn()) {
        live::appendReadHeader(m_rows, m_columns, timeHeading);
    }

    void writeRow(const RowCells &cells, const live::ReadCells *read) override {
        if (m_every) {
            m_rows.everyCell(cells);
            return;
        }
        if (read != nullptr) {
            live::appendReadRecord(m_rows, m_columns, cells, *read);
        } else {
            live::appendReadRecord(m_rows, m_columns, cells, {});
        }
    }

    void finish() override { m_out.flush(); }

  private:
    Output &m_out;
    tag_table::CsvRows m_rows;
    bool m_every; // the converter's every column in order: the fast path
};

// A REAL as JSON: the double nearest the float's shortest text, so that it
// is written as that text; null where it is not a number.
nlohmann::json realJson(std::uint64_t bits) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(value)) {
        return nullptr;
    }
    return std::strtod(live::shortestFloatText(value).c_str(), nullptr);
}

// An LREAL as JSON, null where it is not a number.
nlohmann::json lrealJson(std::uint64_t bits) {
    const double value = std::bit_cast<double>(bits);
    if (!std::isfinite(value)) {
        return nullptr;
    }
    return value;
}

// A typed value as a JSON number or true/false.
nlohmann::json typedJson(DataType type, std::uint64_t bits) {
    switch (type) {
    case DataType::Bool:
        return bits != 0;
    case DataType::Byte:
    case DataType::Word:
    case DataType::DWord:
    case DataType::ULInt:
    case DataType::LWord:
        return bits;
    case DataType::Int:
        return static_cast<std::int16_t>(bits);
    case DataType::DInt:
        return static_cast<std::int32_t>(bits);
    case DataType::LInt:
        return static_cast<std::int64_t>(bits);
    case DataType::LReal:
        return lrealJson(bits);
    case DataType::Real:
        break;
    }
    return realJson(bits);
}

// A JSON array with a row an object a line, or JSON Lines: one object a
// line. Numbers where the column is one, null where a cell is empty.
class JsonWriter final : public RowWriter {
  public:
    JsonWriter(Output &out, std::vector<std::size_t> columns, bool lines)
        : RowWriter(std::move(columns)), m_out(out), m_names(namesOf(m_columns)), m_lines(lines) {
        if (!m_lines) {
            m_out.append("[");
        }
    }

    void writeRow(const RowCells &cells, const live::ReadCells *read) override {
        if (!m_lines) {
            m_out.append(m_rows == 0 ? "\n  " : ",\n  ");
        }
        ++m_rows;
        m_out.append('{');
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            if (i > 0) {
                m_out.append(',');
            }
            if (m_columns[i] == live::kValue && read != nullptr && read->value) {
                value(*read->value);
            } else {
                member(m_names[i], text(i, cells, read), isNumberColumn(m_columns[i]));
            }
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
    void member(std::string_view key, std::string_view text, bool number) {
        m_out.append('"');
        m_out.append(key);
        m_out.append("\":");
        long long parsed = 0;
        if (text.empty()) {
            m_out.append("null");
        } else if (number &&
                   std::from_chars(text.data(), text.data() + text.size(), parsed).ec == std::errc{}) {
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

    // A typed value as a number or true/false; a VD without a type as the
    // two members "dint" and "real".
    void value(const live::DecodedValue &value) {
        if (value.type) {
            m_out.append("\"value\":");
            m_out.append(typedJson(*value.type, value.bits).dump());
            return;
        }
        m_out.append("\"dint\":" + std::to_string(static_cast<std::int32_t>(value.bits)) +
                     ",\"real\":" + realJson(value.bits).dump());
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
    TextWriter(Output &out, std::vector<std::size_t> columns, bool header)
        : RowWriter(std::move(columns)), m_out(out), m_widths(m_columns.size(), 0) {
        if (header) {
            for (const auto name : namesOf(m_columns)) {
                keep(name);
            }
        }
    }

    void writeRow(const RowCells &cells, const live::ReadCells *read) override {
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            keep(text(i, cells, read));
        }
        if (m_cells.size() >= kBlock * m_columns.size()) {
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
        std::size_t &width = m_widths[m_cells.size() % m_widths.size()];
        width = std::max(width, cell.width);
        m_cells.push_back(cell);
    }

    void writeBlock() {
        for (std::size_t row = 0; row < m_cells.size(); row += m_widths.size()) {
            std::size_t last = m_widths.size();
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
    std::vector<std::size_t> m_widths; // one a column; they only ever widen
    std::vector<Cell> m_cells;
    std::string m_text;
};

} // namespace

std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, Output &out, std::vector<std::size_t> columns,
                                         bool textHeader, std::string_view timeHeading) {
    if (columns.empty()) {
        columns = everyColumn();
    }
    switch (format) {
    case OutputFormat::Csv:
        return std::make_unique<CsvWriter>(out, std::move(columns), timeHeading);
    case OutputFormat::Json:
    case OutputFormat::JsonLines:
        return std::make_unique<JsonWriter>(out, std::move(columns), format == OutputFormat::JsonLines);
    case OutputFormat::Text:
        break;
    }
    return std::make_unique<TextWriter>(out, std::move(columns), textHeader);
}

std::vector<std::size_t> defaultColumns(OutputFormat format, bool terminal) {
    if (format == OutputFormat::Text && terminal) {
        return {kInput, kPlc, kReference, kOffset, kWarning, kError};
    }
    return everyColumn();
}

} // namespace tarnovel::cli
