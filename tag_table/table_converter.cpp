// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/table_converter.h"

#include "tag_table/tag_row.h"
#include "tag_table/tag_table_reader.h"

namespace tarnovel::tag_table {
namespace {

// Writes a table back while it streams in, adding result cells to each usable record. The reader
// passes a record's bytes first, then its parsed cells through record(), then its line ending, so
// what record() appends lands between the last cell and the line break. Until TableColumns finds
// the address column, bytes collect in m_head; afterwards they go straight to the output. Each
// data row is judged by TableColumns, converted by convertRow and put into m_cells, which
// appendResults writes out. finish() must come last, to settle a missing final line ending and
// report the outcome.
class TableConverter : public TagTableReader::Sink {
  public:
    TableConverter(const TagTableOptions &options, const ModbusSettings &settings,
                   const std::vector<std::size_t> &results, const ResultWording &wording, OutputBuffer &out)
        : m_options(options), m_settings(settings), m_columns(options), m_results(results), m_out(out),
          m_wording(wording), m_cells(wording) {
        m_cells.keepInputBytes();
    }

    // False once the header is known to be unusable: nothing more to read.
    bool wantsMore() const { return m_columns.state() != State::Missing && !m_out.failed(); }

    // Once the header is refused, bytes are dropped, so the output stays empty.
    void bytes(std::string_view bytes) override {
        if (m_columns.state() == State::Header) {
            m_head.append(bytes);
        } else if (m_columns.state() == State::Found) {
            m_out.append(bytes);
        }
    }

    // A chunk already being fed can hold more records after a refused header, since wantsMore() is
    // asked only between chunks; they are ignored here.
    void record(const TagTableReader::Record &record) override {
        if (m_columns.state() == State::Header) {
            onHeader(record);
        } else if (m_columns.state() == State::Found) {
            onRow(record);
        }
    }

    void ending(std::string_view ending) override {
        // Kept for a last record without a line break: in a CRLF table that record then gets CRLF
        // too.
        m_ending = ending;
        m_endingOwed = false;
        bytes(ending);
    }

    std::vector<std::size_t> columns() const override { return m_columns.wanted(); }

    TableConversion finish(int readError) {
        m_result.readError = readError;
        // A table that ended before any header was found also lands here, with the fault's initial
        // value, NoHeader.
        if (readError == 0 && m_columns.state() != State::Found) {
            m_result.headerFault = m_columns.fault();
        } else if (readError == 0 && m_endingOwed) {
            m_out.append(m_ending);
        }
        return m_result;
    }

  private:
    using State = TableColumns::State;
    using Row = TableColumns::Row;

    void onHeader(const TagTableReader::Record &record);
    void onRow(const TagTableReader::Record &record);
    void appendResults(char delimiter, const Row &row, bool withCells);

    // The references kept here and in m_columns must outlive the converter.
    const TagTableOptions &m_options;
    const ModbusSettings &m_settings;
    TableColumns m_columns;
    const std::vector<std::size_t> &m_results;
    OutputBuffer &m_out;
    const ResultWording &m_wording;
    RowCells m_cells;
    TableConversion m_result;
    std::string m_head;          // blank lines and the header, until the column is found
    std::string m_ending = "\n"; // the table's own, for a last record that has none
    bool m_endingOwed = false;   // results were appended to a record whose ending has not come
};

void TableConverter::onHeader(const TagTableReader::Record &record) {
    // Blank lines before the header are written with it, once it is known to be good.
    m_columns.findIn(record);
    if (m_columns.state() == State::Found) {
        // m_head already holds this header's own bytes, because they arrive before the record
        // does.
        m_out.append(m_head);
        for (const auto column : m_results) {
            m_out.append(record.delimiter);
            m_out.append(m_wording.heading(column));
        }
        m_endingOwed = true;
    }
    // A blank record leaves the state at Header, and its bytes must stay held for the next try.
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
        // m_cells may still hold an earlier row's results, so only delimiters are written; the row
        // is not counted either.
        appendResults(record.delimiter, row, false);
        return;
    case Row::Kind::Address:
    case Row::Kind::Fault: {
        const auto tag = convertRow(row, m_settings);
        // Test tag.fault, not row.fault: convertText can find an address too long by itself.
        if (tag.fault != RowFault::None) {
            m_cells.fillError(tag.input,
                              m_wording.rowFault(tag.fault, row.quoteLine, row.typeCell, m_options.column));
        } else {
            m_cells.fill(tag.input, tag.conversion, m_settings);
        }
        if (row.foreign) {
            m_cells.addWarning(m_wording.rowNote(RowNote::ForeignText, record.encoding));
        }
        break;
    }
    }
    appendResults(record.delimiter, row, true);
    ++m_result.rows;
    if (m_cells.failed() && m_result.failed++ == 0) {
        m_result.firstFailedLine = record.line;
    }
}

void TableConverter::appendResults(char delimiter, const Row &row, bool withCells) {
    m_endingOwed = true;
    // The quote must close before any delimiter, or the delimiters would become part of the open
    // cell.
    if (row.closeQuote) {
        m_out.append('"');
    }
    // Under a three-cell header, the row "40001" lacks two cells; with results a and b it becomes
    // "40001,,,a,b".
    for (std::size_t i = 0; i < row.missingCells; ++i) {
        m_out.append(delimiter);
    }
    for (const auto column : m_results) {
        m_out.append(delimiter);
        if (withCells) {
            appendCsvCell(m_out, m_cells[column], delimiter);
        }
    }
}

} // namespace

TableConversion convertTable(std::FILE *table, const TagTableOptions &options, const ModbusSettings &settings,
                             const std::vector<std::size_t> &results, const ResultWording &wording,
                             OutputBuffer &out) {
    TableConverter converter(options, settings, results, wording, out);
    // The reader asks its sink for columns() while being constructed, so the converter has to
    // exist first.
    TagTableReader reader(converter, options.delimiter, options.encoding);
    const int readError = feedFile(table, reader, [&converter] { return converter.wantsMore(); });
    return converter.finish(readError);
}

} // namespace tarnovel::tag_table
