// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/table_values.h"

#include "conversion/number_text.h"
#include "tag_table/saved_file.h"
#include "tag_table/sheet_converter.h"
#include "tag_table/tag_table_reader.h"

#include <algorithm>
#include <cerrno>
#include <memory>

namespace tarnovel::cli {
namespace {

using tag_table::TableColumns;
using tag_table::TagTableReader;

// Judges each record of a table as the converter does, keeping its value.
class ValueRows : public TagTableReader::Sink {
  public:
    explicit ValueRows(const tag_table::TagTableOptions &options)
        : m_options(options), m_columns(m_options) {}

    void bytes(std::string_view) override {}
    void ending(std::string_view) override {}
    std::vector<std::size_t> columns() const override { return m_columns.wanted(); }

    void record(const TagTableReader::Record &record) override {
        if (m_columns.state() == TableColumns::State::Header) {
            m_columns.findIn(record);
            return;
        }
        if (m_columns.state() != TableColumns::State::Found) {
            return;
        }
        const TableColumns::Row row = m_columns.rowOf(record);
        using Kind = TableColumns::Row::Kind;
        if (row.kind == Kind::Blank || row.kind == Kind::Empty) {
            return;
        }
        TableValue value;
        value.row = record.line;
        value.address = std::string(row.text.empty() ? row.address : row.text);
        value.type = row.type;
        value.value = std::string(trimBlanks(row.value));
        value.fault = row.fault;
        value.quoteLine = row.quoteLine;
        value.typeCell = std::string(row.typeCell);
        m_values.rows.push_back(std::move(value));
    }

    // A workbook's row, as rows of text cells are judged.
    bool take(const tag_table::XlsxRow &row) {
        std::size_t width = 0;
        for (const auto &cell : row.cells) {
            width = std::max(width, cell.column + 1);
        }
        m_texts.assign(width, std::string());
        for (const auto &cell : row.cells) {
            m_texts[cell.column] = cell.text;
        }
        const bool blank = std::all_of(m_texts.begin(), m_texts.end(),
                                       [](const std::string &text) { return trimBlanks(text).empty(); });
        if (m_columns.state() == TableColumns::State::Header) {
            if (!blank) {
                m_columns.findIn({m_texts, m_texts.size(), false, row.number, 0, ','});
            }
        } else {
            const auto wanted = m_columns.wanted();
            m_picked.assign(wanted.size(), std::string());
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                if (wanted[i] < m_texts.size()) {
                    m_picked[i] = m_texts[wanted[i]];
                }
            }
            record({m_picked, m_texts.size(), blank, row.number, 0, ','});
        }
        return m_columns.state() != TableColumns::State::Missing;
    }

    TableValues finish() {
        if (m_columns.state() != TableColumns::State::Found) {
            m_values.headerFault = m_columns.fault();
        }
        m_values.hasValues = m_columns.hasValues();
        return std::move(m_values);
    }

  private:
    const tag_table::TagTableOptions m_options;
    TableColumns m_columns;
    std::vector<std::string> m_texts;  // a workbook row's cells, by column
    std::vector<std::string> m_picked; // its address, type and value cells
    TableValues m_values;
};

} // namespace

TableValues readTableValues(const std::string &path, const std::string &sheet,
                            tag_table::TagTableOptions options) {
    options.guessValueColumn = options.valueColumn.empty();
    if (tag_table::looksLikeWorkbook(path)) {
        // A workbook's cells are UTF-8, whatever a CSV table's encoding.
        options.encoding = "utf-8";
        ValueRows rows(options);
        std::string chosen = sheet;
        std::vector<std::string> emptySheets;
        if (sheet.empty()) {
            auto choice = tag_table::chooseXlsxSheet(path);
            chosen = choice.sheet;
            emptySheets = std::move(choice.emptySheets);
        }
        const auto read = tag_table::readXlsxSheet(
            path, chosen, [&rows](const tag_table::XlsxRow &row) { return rows.take(row); });
        TableValues values = rows.finish();
        values.workbook = true;
        values.read = read;
        if (values.read.fault == tag_table::XlsxFault::Cancelled) {
            values.read.fault = tag_table::XlsxFault::None; // stopped at a header that cannot be used
        }
        values.emptySheets = std::move(emptySheets);
        return values;
    }
    ValueRows rows(options);
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(tag_table::openFile(path, "rb"),
                                                                &std::fclose);
    if (!file) {
        TableValues values;
        values.openError = errno;
        return values;
    }
    TagTableReader reader(rows, options.delimiter, options.encoding);
    const int readError = tag_table::feedFile(file.get(), reader, [] { return true; });
    TableValues values = rows.finish();
    values.readError = readError;
    return values;
}

} // namespace tarnovel::cli
