// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/table_converter.h"

#include "cli/convert_command.h"
#include "cli/failure_tally.h"
#include "cli/row_writer.h"
#include "cli/texts.h"
#include "tag_table/row_cells.h"
#include "tag_table/tag_row.h"
#include "tag_table/tag_table_reader.h"

#include <array>
#include <cerrno>

namespace tarnovel::cli {
namespace {

using tag_table::TableColumns;
using tag_table::TagTableReader;

// A tag table written back record by record as it streams in, the result
// columns appended. Only the header is held, until its column is found.
class TableConverter : public TagTableReader::Sink {
  public:
    TableConverter(const ModbusSettings &settings, const tag_table::TagTableOptions &options,
                   const std::vector<std::size_t> &results, std::FILE *out)
        : m_settings(settings), m_options(options), m_columns(options), m_results(results), m_output(out) {
        m_output.setEncoding(options.encoding);
        m_cells.keepInputBytes();
    }

    // False once the header is known to be unusable: nothing more to read.
    bool wantsMore() const { return m_columns.state() != State::Missing && !m_output.failed(); }

    void bytes(std::string_view bytes) override {
        if (m_columns.state() == State::Header) {
            m_head.append(bytes);
        } else if (m_columns.state() == State::Found) {
            m_output.append(bytes);
        }
    }

    void record(const TagTableReader::Record &record) override {
        if (m_columns.state() == State::Header) {
            onHeader(record);
        } else if (m_columns.state() == State::Found) {
            onRow(record);
        }
    }

    void ending(std::string_view ending) override {
        m_ending = ending;
        m_endingOwed = false;
        bytes(ending);
    }

    std::vector<std::size_t> columns() const override { return m_columns.wanted(); }

    int finish(int readError, std::FILE *err);

  private:
    using State = TableColumns::State;
    using Row = TableColumns::Row;

    void onHeader(const TagTableReader::Record &record);
    void onRow(const TagTableReader::Record &record);
    void appendResults(char delimiter, const Row &row, bool withCells);

    const ModbusSettings &m_settings;
    const tag_table::TagTableOptions &m_options;
    TableColumns m_columns;
    const std::vector<std::size_t> &m_results; // the result columns appended
    Output m_output;
    EnglishWording m_wording;
    RowCells m_cells{m_wording};
    FailureTally m_tally;
    std::string m_head;          // blank lines and the header, until the column is found
    std::string m_ending = "\n"; // the table's own, for a last record that has none
    bool m_endingOwed = false;   // results were appended to a record whose ending has not come
};

void TableConverter::onHeader(const TagTableReader::Record &record) {
    // Blank lines before the header are written with it, once it is known to be good.
    m_columns.findIn(record);
    if (m_columns.state() == State::Found) {
        m_output.append(m_head);
        for (const auto column : m_results) {
            m_output.append(record.delimiter);
            m_output.append(kColumns[column]);
        }
        m_endingOwed = true;
    }
    if (m_columns.state() != State::Header) {
        m_head.clear();
        m_head.shrink_to_fit();
    }
}

void TableConverter::onRow(const TagTableReader::Record &record) {
    const Row row = m_columns.rowOf(record);
    switch (row.kind) {
    case Row::Kind::Blank:
        return; // blank lines and empty rows stay as they are
    case Row::Kind::Empty:
        appendResults(record.delimiter, row, false);
        return;
    case Row::Kind::Address:
    case Row::Kind::Fault: {
        const auto tag = tag_table::convertRow(row, m_settings);
        if (tag.fault != tag_table::RowFault::None) {
            m_cells.fillError(tag.input,
                              rowFaultText(tag.fault, row.quoteLine, row.typeCell, m_options.column));
        } else {
            m_cells.fill(tag.input, tag.conversion, m_settings);
        }
        break;
    }
    }
    appendResults(record.delimiter, row, true);
    m_tally.add(m_cells.failed(), [line = record.line] { return "line " + std::to_string(line); });
}

void TableConverter::appendResults(char delimiter, const Row &row, bool withCells) {
    m_endingOwed = true;
    if (row.closeQuote) {
        m_output.append('"');
    }
    for (std::size_t i = 0; i < row.missingCells; ++i) {
        m_output.append(delimiter);
    }
    for (const auto column : m_results) {
        m_output.append(delimiter);
        if (withCells) {
            appendCsvCell(m_output, m_cells[column], delimiter);
        }
    }
}

int TableConverter::finish(int readError, std::FILE *err) {
    if (readError != 0) {
        m_output.flush();
        return ioFailure(err, "cannot read the tag table", readError);
    }
    if (m_columns.state() != State::Found) {
        printTo(err, "tarnovel-cli: %s\n", tableFaultText(m_columns.fault()).c_str());
        return kUsageError;
    }
    if (m_endingOwed) {
        m_output.append(m_ending);
    }
    m_output.flush();
    if (m_output.failed()) {
        return ioFailure(err, "cannot write the output", m_output.error());
    }
    return m_tally.finish(err, "rows");
}

} // namespace

int convertTagTable(const ModbusSettings &settings, std::FILE *table,
                    const tag_table::TagTableOptions &options, const std::vector<std::size_t> &columns,
                    std::FILE *out, std::FILE *err) {
    const auto results = columns.empty() ? defaultColumns(OutputFormat::Csv, false) : columns;
    TableConverter converter(settings, options, results, out);
    TagTableReader reader(converter, options.delimiter);
    std::array<char, 1 << 16> buffer{};
    std::size_t got = 0;
    while (converter.wantsMore() && (got = std::fread(buffer.data(), 1, buffer.size(), table)) > 0) {
        reader.feed({buffer.data(), got});
    }
    // EIO where a failed read leaves no reason of its own.
    const int readError = std::ferror(table) != 0 ? (errno != 0 ? errno : EIO) : 0;
    if (converter.wantsMore()) {
        reader.finish();
    }
    return converter.finish(readError, err);
}

} // namespace tarnovel::cli
