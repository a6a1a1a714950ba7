// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_output.h"

#include "cli/printable.h"
#include "tag_table/csv_cell.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tarnovel::cli {
namespace {

std::string shortestFloat(float value) {
    if (std::isnan(value)) {
        return "nan";
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

float realOf(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

std::string typedText(DataType type, std::uint32_t bits) {
    switch (type) {
    case DataType::Bool:
    case DataType::Byte:
    case DataType::Word:
    case DataType::DWord:
        return std::to_string(bits);
    case DataType::Int:
        return std::to_string(static_cast<std::int16_t>(bits));
    case DataType::DInt:
        return std::to_string(static_cast<std::int32_t>(bits));
    case DataType::Real:
        break;
    }
    return shortestFloat(realOf(bits));
}

// A REAL as JSON: the double nearest the float's shortest text, so that it
// is written as that text; null where it is not a number.
nlohmann::ordered_json realJson(std::uint32_t bits) {
    const float value = realOf(bits);
    if (!std::isfinite(value)) {
        return nullptr;
    }
    return std::strtod(shortestFloat(value).c_str(), nullptr);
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

std::string_view readColumnName(std::size_t column) {
    return column < kColumns.size() ? kColumns[column] : kReadColumns[column - kColumns.size()];
}

std::optional<std::vector<std::size_t>> parseColumns(std::string_view list, std::size_t known) {
    std::vector<std::size_t> columns;
    while (true) {
        const auto comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        std::size_t column = 0;
        while (column < known && readColumnName(column) != name) {
            ++column;
        }
        if (column == known || std::find(columns.begin(), columns.end(), column) != columns.end()) {
            return std::nullopt;
        }
        columns.push_back(column);
        if (comma == std::string_view::npos) {
            return columns;
        }
        list.remove_prefix(comma + 1);
    }
}

std::vector<std::size_t> defaultReadColumns(OutputFormat format, bool polling) {
    std::vector<std::size_t> columns;
    if (polling) {
        columns.push_back(kTime);
    }
    if (format == OutputFormat::Text) {
        columns.insert(columns.end(), {kInput, kPlc, kReference, kType, kValue, kError});
        return columns;
    }
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
        columns.push_back(column);
    }
    columns.insert(columns.end(), {kType, kValue, kRaw});
    return columns;
}

std::string valueText(const plc::DecodedValue &value) {
    if (!value.type) {
        return "DINT " + typedText(DataType::DInt, value.bits) + ", REAL " +
               typedText(DataType::Real, value.bits);
    }
    return typedText(*value.type, value.bits);
}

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
        m_out.append(readColumnName(column));
    }
    m_out.append(end < head.size() ? head.substr(end) : std::string_view("\n"));
}

void ReadWriter::begin() {
    if (m_format == OutputFormat::Csv) {
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            m_out.append(i == 0 ? "" : ",");
            m_out.append(readColumnName(m_columns[i]));
        }
        m_out.append(tag_table::kRecordEnd);
    } else if (m_format == OutputFormat::Json) {
        m_out.append("[");
    }
}

std::string ReadWriter::cellText(std::size_t column, const RowCells &cells, const ReadCells &read) const {
    if (column < kColumns.size()) {
        return std::string(cells[column]);
    }
    switch (column) {
    case kType:
        return read.value && read.value->type ? std::string(typeName(*read.value->type)) : std::string();
    case kValue:
        return read.value ? valueText(*read.value) : std::string();
    case kRaw:
        return read.value ? read.value->raw : std::string();
    default:
        break;
    }
    return read.time;
}

void ReadWriter::jsonRow(const RowCells &cells, const ReadCells &read) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    for (const std::size_t column : m_columns) {
        const std::string name(readColumnName(column));
        const std::string text = cellText(column, cells, read);
        if (column == kValue && read.value) {
            if (read.value->type) {
                row[name] = typedJson(*read.value->type, read.value->bits);
            } else {
                row["dint"] = static_cast<std::int32_t>(read.value->bits);
                row["real"] = realJson(read.value->bits);
            }
        } else if (text.empty()) {
            row[name] = nullptr;
        } else if (isNumberColumn(column)) {
            row[name] = std::strtoll(text.c_str(), nullptr, 10);
        } else {
            row[name] = text;
        }
    }
    const std::string dumped = row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (m_format == OutputFormat::Json) {
        m_out.append(m_rows == 0 ? "\n  " : ",\n  ");
    }
    m_out.append(dumped);
    if (m_format != OutputFormat::Json) {
        m_out.append('\n');
    }
}

void ReadWriter::row(const RowCells &cells, const ReadCells &read) {
    if (m_format == OutputFormat::Text) {
        std::vector<std::string> texts;
        for (const std::size_t column : m_columns) {
            texts.push_back(cellText(column, cells, read));
        }
        m_textRows.push_back(std::move(texts));
    } else if (m_format == OutputFormat::Csv) {
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            if (i > 0) {
                m_out.append(',');
            }
            appendCsvCell(m_out, cellText(m_columns[i], cells, read));
        }
        m_out.append(tag_table::kRecordEnd);
    } else {
        jsonRow(cells, read);
    }
    ++m_rows;
}

void ReadWriter::record(std::string_view raw, std::string_view ending, const RowCells *cells,
                        const ReadCells &read) {
    m_out.append(raw);
    if (cells != nullptr) {
        for (const std::size_t column : m_columns) {
            m_out.append(m_delimiter);
            appendCsvCell(m_out, cellText(column, *cells, read), m_delimiter);
        }
    }
    m_out.append(ending);
    ++m_rows;
}

void ReadWriter::endRound() {
    std::vector<std::size_t> widths(m_columns.size(), 0);
    for (const auto &texts : m_textRows) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            widths[i] = std::max(widths[i], displayWidth(texts[i]));
        }
    }
    for (const auto &texts : m_textRows) {
        std::string line;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            line += texts[i];
            line.append(i + 1 < texts.size() ? widths[i] - displayWidth(texts[i]) + 2 : 0, ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        m_out.append(line);
        m_out.append('\n');
    }
    m_textRows.clear();
    m_out.flush();
}

void ReadWriter::finish() {
    endRound();
    if (m_format == OutputFormat::Json && !m_table) {
        m_out.append(m_rows == 0 ? "]\n" : "\n]\n");
    }
    m_out.flush();
}

} // namespace tarnovel::cli
