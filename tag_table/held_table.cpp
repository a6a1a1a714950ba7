// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/held_table.h"

#include "conversion/number_text.h"
#include "tag_table/tag_row.h"
#include "tag_table/tag_table_reader.h"

namespace tarnovel::tag_table {
namespace {

HeldRow heldRowOf(const TagResult &result, const TableColumns::Row *row) {
    HeldRow held;
    held.input = std::string(result.input);
    held.type = result.type;
    held.conversion = result.conversion;
    held.fault = result.fault;
    if (row != nullptr) {
        held.quoteLine = row->quoteLine;
        held.typeCell = std::string(row->typeCell);
    }
    // A word after a colon that names no type is said as the type column says it.
    if (const auto unknown = splitTypeSuffix(result.input).unknownType;
        held.fault == RowFault::None && !unknown.empty()) {
        held.fault = RowFault::UnknownType;
        held.typeCell = std::string(unknown);
    }
    return held;
}

// Collects a table's records: the head until the columns are found, then
// one row a record.
class TableRows : public TagTableReader::Sink {
  public:
    TableRows(const TagTableOptions &options, const ModbusSettings &settings)
        : m_columns(options), m_settings(settings) {
        m_result.table = true;
    }

    void bytes(std::string_view bytes) override { m_raw.append(bytes); }

    void record(const TagTableReader::Record &record) override {
        m_result.delimiter = record.delimiter;
        m_result.encoding = std::string(record.encoding);
        if (m_columns.state() == State::Header) {
            // The header, and blank lines before it, go to the head.
            m_result.head.append(m_raw);
            m_inHead = true;
            m_columns.findIn(record);
        } else if (m_columns.state() == State::Found) {
            m_inHead = false;
            m_result.rows.push_back(rowOf(record));
        }
        m_raw.clear();
    }

    void ending(std::string_view ending) override {
        m_ending = ending;
        if (m_inHead) {
            m_result.head.append(ending);
        } else if (!m_result.rows.empty()) {
            m_result.rows.back().ending = ending;
        }
    }

    std::vector<std::size_t> columns() const override { return m_columns.wanted(); }

    HeldTable finish(int readError) {
        m_result.readError = readError;
        if (m_columns.state() != State::Found) {
            m_result.headerFault = m_columns.fault();
        }
        // A last record without an ending gets the table's own.
        if (!m_result.rows.empty() && m_result.rows.back().ending.empty() &&
            m_result.rows.back().kind != HeldRow::Kind::Blank) {
            m_result.rows.back().ending = m_ending;
        }
        return std::move(m_result);
    }

  private:
    using State = TableColumns::State;
    using Row = TableColumns::Row;

    // The record's bytes as they came, closed and padded so that the
    // appended columns stand under their headings.
    HeldRow rowOf(const TagTableReader::Record &record) {
        const Row row = m_columns.rowOf(record);
        HeldRow held;
        switch (row.kind) {
        case Row::Kind::Blank:
            held.kind = HeldRow::Kind::Blank;
            break;
        case Row::Kind::Empty:
            held.kind = HeldRow::Kind::Empty;
            break;
        case Row::Kind::Address:
        case Row::Kind::Fault:
            held = heldRowOf(convertRow(row, m_settings), &row);
            break;
        }
        held.foreign = row.foreign;
        held.raw = std::move(m_raw);
        if (row.closeQuote) {
            held.raw += '"';
        }
        held.raw.append(row.missingCells, record.delimiter);
        return held;
    }

    TableColumns m_columns;
    const ModbusSettings &m_settings;
    std::string m_raw;
    std::string m_ending = "\n";
    bool m_inHead = false; // the last record went to the head
    HeldTable m_result;
};

} // namespace

HeldRow heldRowOf(std::string_view input, std::optional<DataType> type, const ModbusSettings &settings) {
    return heldRowOf(convertText(input, type, settings), nullptr);
}

HeldTable holdTable(std::FILE *table, const TagTableOptions &options, const ModbusSettings &settings) {
    TableRows rows(options, settings);
    TagTableReader reader(rows, options.delimiter, options.encoding);
    const int readError = feedFile(table, reader, [] { return true; });
    return rows.finish(readError);
}

} // namespace tarnovel::tag_table
