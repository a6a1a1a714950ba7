// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_output.h"

#include "live_read/value_text.h"
#include "tag_table/csv_cell.h"
#include "tag_table/printable.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tarnovel::cli {
namespace {

// A REAL as JSON: the double nearest the float's shortest text, so that it
// is written as that text; null where it is not a number.
nlohmann::ordered_json realJson(std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value)) {
        return nullptr;
    }
    return std::strtod(live::shortestFloatText(value).c_str(), nullptr);
}

nlohmann::ordered_json typedJson(DataType type, std::uint32_t bits) {
    switch (type) {
    case DataType::Bool:
        return bits != 0;
    case DataType::Byte:
    case DataType::Word:
    case DataType::DWord:
        return bits;
    case DataType::Int:
        return static_cast<std::int16_t>(bits);
    case DataType::DInt:
        return static_cast<std::int32_t>(bits);
    case DataType::Real:
        break;
    }
    return realJson(bits);
}

} // namespace

ReadWriter::ReadWriter(OutputFormat format, Output &out, std::vector<std::size_t> columns)
    : m_format(format), m_out(out), m_columns(std::move(columns)) {}

void ReadWriter::beginTable(std::string_view head, char delimiter) {
    m_table = true;
    m_delimiter = delimiter;
    if (head.empty()) {
        return;
    }
    // The head's own ending follows the names appended to its last line.
    const auto end = head.find_last_not_of("\r\n") + 1;
    m_out.append(head.substr(0, end));
    for (const std::size_t column : m_columns) {
        m_out.append(m_delimiter);
        m_out.append(live::readColumnName(column));
    }
    m_out.append(end < head.size() ? head.substr(end) : std::string_view("\n"));
}

void ReadWriter::begin() {
    std::vector<std::string_view> names;
    for (const std::size_t column : m_columns) {
        names.push_back(live::readColumnName(column));
    }
    // Text shows one short line an address, with no header.
    m_writer = makeRowWriter(m_format, m_out, std::move(names), {}, false);
}

void ReadWriter::row(const RowCells &cells, const ReadCells &read) {
    const bool json = m_format == OutputFormat::Json || m_format == OutputFormat::JsonLines;
    m_texts.clear();
    for (const std::size_t column : m_columns) {
        if (json && column == kValue && read.value) {
            // A typed value as a JSON number or true/false; a VD without a type as "dint" and "real".
            if (read.value->type) {
                m_texts.push_back(typedJson(*read.value->type, read.value->bits).dump());
            } else {
                m_texts.push_back("\"dint\":" + std::to_string(static_cast<std::int32_t>(read.value->bits)) +
                                  ",\"real\":" + realJson(read.value->bits).dump());
            }
        } else {
            m_texts.push_back(live::readCellText(column, cells, read));
        }
    }
    std::vector<OutCell> out;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const std::size_t column = m_columns[i];
        JsonKind kind = isNumberColumn(column) ? JsonKind::Number : JsonKind::Text;
        if (column == kValue && read.value) {
            kind = read.value->type ? JsonKind::Value : JsonKind::Members;
        }
        out.push_back({m_texts[i], kind});
    }
    m_writer->writeRow(out);
}

void ReadWriter::record(std::string_view raw, std::string_view ending, const RowCells *cells,
                        const ReadCells &read) {
    m_out.append(raw);
    if (cells != nullptr) {
        for (const std::size_t column : m_columns) {
            m_out.append(m_delimiter);
            appendCsvCell(m_out, live::readCellText(column, *cells, read), m_delimiter);
        }
    }
    m_out.append(ending);
}

void ReadWriter::endRound() {
    if (m_writer) {
        m_writer->writeHeldRows();
    }
    m_out.flush();
}

void ReadWriter::finish() {
    if (m_writer) {
        m_writer->finish();
    }
    m_out.flush();
}

} // namespace tarnovel::cli
