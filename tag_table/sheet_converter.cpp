// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/sheet_converter.h"

#include "conversion/number_text.h"
#include "tag_table/saved_file.h"
#include "tag_table/tag_row.h"
#include "tag_table/tag_table_reader.h"
#include "tag_table/text_encoding.h"

#include <algorithm>
#include <memory>

namespace tarnovel::tag_table {

void CsvSheetSink::row(std::size_t, const std::vector<XlsxCell> &cells, std::size_t width,
                       const std::vector<std::string> &results) {
    std::size_t column = 0;
    const auto next = [&](std::string_view text) {
        if (column++ > 0) {
            m_out.append(',');
        }
        appendCsvCell(m_out, text);
    };
    for (const XlsxCell &cell : cells) {
        while (column < cell.column) {
            next({});
        }
        next(cell.text);
    }
    while (!results.empty() && column < width) {
        next({});
    }
    for (const std::string &result : results) {
        next(result);
    }
    m_out.append("\r\n");
}

void XlsxSheetSink::row(std::size_t number, const std::vector<XlsxCell> &cells, std::size_t width,
                        const std::vector<std::string> &results) {
    if (m_fault != XlsxWriteFault::None) {
        return;
    }
    // As in CSV, the results follow a row longer than the header, rather
    // than cover its last cells.
    const std::size_t start = cells.empty() ? width : std::max(width, cells.back().column + 1);
    const bool none =
        std::all_of(results.begin(), results.end(), [](const auto &text) { return text.empty(); });
    if (!cells.empty() || !none) {
        m_fault = none ? m_out.writeRow(number, cells) : m_out.writeRow(number, cells, start, results);
    }
}

namespace {

const XlsxCell *cellIn(const std::vector<XlsxCell> &cells, std::size_t column) {
    const auto found = std::find_if(cells.begin(), cells.end(),
                                    [column](const XlsxCell &cell) { return cell.column == column; });
    return found == cells.end() ? nullptr : &*found;
}

// Judges and converts rows of cells, and passes each on with its results.
// Rows before the header are held until the header is known to be good.
class SheetRows {
  public:
    // The rows come as UTF-8 cells whatever `options` say of a CSV file's encoding.
    SheetRows(const TagTableOptions &options, const ModbusSettings &settings,
              const std::vector<std::size_t> &results, const ResultWording &wording, SheetSink &sink)
        : m_options(inUtf8(options)), m_settings(settings), m_columns(m_options), m_results(results),
          m_wording(wording), m_cells(wording), m_sink(sink) {}

    // False once nothing more is wanted: the header is unusable, or the sink failed.
    // `foreign`: a CSV row not valid in its table's encoding, decided from
    // the table's start, which gets a warning.
    // `uncached`: a workbook row's formulas without a cached value, by column.
    bool take(std::size_t number, const std::vector<XlsxCell> &cells, std::size_t unclosedQuoteLine = 0,
              std::string_view foreign = {}, const std::vector<std::size_t> &uncached = {}) {
        // The texts keep their room from row to row.
        std::size_t width = 0;
        for (const XlsxCell &cell : cells) {
            width = std::max(width, cell.column + 1);
        }
        for (std::string &text : m_texts) {
            text.clear();
        }
        m_texts.resize(width);
        for (const XlsxCell &cell : cells) {
            m_texts[cell.column] = cell.text;
        }
        const bool blank =
            uncached.empty() && std::all_of(m_texts.begin(), m_texts.end(),
                                            [](const std::string &text) { return trimBlanks(text).empty(); });
        if (m_columns.state() == State::Header) {
            onHeader(number, cells, blank);
        } else if (m_columns.state() == State::Found) {
            onRow(number, cells, blank, unclosedQuoteLine, foreign, uncached);
        }
        return m_columns.state() != State::Missing && !m_sink.failed();
    }

    // A cell that cannot be carried over as it is: no later row is read.
    void refuse(CellFault fault, std::size_t number) {
        m_result.cellFault = fault;
        m_result.cellLine = number;
    }

    SheetConversion finish() {
        if (m_columns.state() != State::Found && m_result.cellFault == CellFault::None) {
            m_result.headerFault = m_columns.fault();
        }
        return m_result;
    }

  private:
    using State = TableColumns::State;
    using Row = TableColumns::Row;

    void onHeader(std::size_t number, const std::vector<XlsxCell> &cells, bool blank) {
        if (blank) {
            m_held.push_back(number);
            return;
        }
        m_columns.findIn({m_texts, m_texts.size(), false, number, 0, ','});
        if (m_columns.state() != State::Found) {
            return;
        }
        for (const std::size_t held : m_held) {
            m_sink.row(held, {}, 0, {});
        }
        std::vector<std::string> names;
        for (const std::size_t column : m_results) {
            names.emplace_back(m_wording.heading(column));
        }
        m_sink.row(number, cells, m_columns.width(), names);
    }

    void onRow(std::size_t number, const std::vector<XlsxCell> &cells, bool blank,
               std::size_t unclosedQuoteLine, std::string_view foreign,
               const std::vector<std::size_t> &uncached) {
        // The address cell, then the type cell, as TableColumns wants them.
        // Both vectors keep their room from row to row: a sheet has many.
        const auto wanted = m_columns.wanted();
        m_picked.resize(wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            m_picked[i].assign(wanted[i] < m_texts.size() ? std::string_view(m_texts[wanted[i]]) : "");
        }
        const Row row = m_columns.rowOf({m_picked, m_texts.size(), blank, number, unclosedQuoteLine, ','});
        std::vector<std::string> &results = m_rowResults;
        // A formula without its value leaves its cell empty: said, not silent.
        const auto uncachedIn = [&](std::size_t k) {
            return k < wanted.size() &&
                   std::find(uncached.begin(), uncached.end(), wanted[k]) != uncached.end();
        };
        switch (row.kind) {
        case Row::Kind::Blank:
            results.clear();
            break;
        case Row::Kind::Empty:
            results.resize(m_results.size());
            if (uncachedIn(0)) {
                m_cells.fillWarning(m_wording.rowNote(RowNote::NoCachedValue, {}));
            }
            for (std::size_t i = 0; i < m_results.size(); ++i) {
                results[i].assign(uncachedIn(0) ? m_cells[m_results[i]] : std::string_view());
            }
            break;
        case Row::Kind::Address:
        case Row::Kind::Fault: {
            const auto tag = convertRow(row, m_settings);
            if (tag.fault != RowFault::None) {
                m_cells.fillError(
                    tag.input, m_wording.rowFault(tag.fault, row.quoteLine, row.typeCell, m_options.column));
            } else {
                m_cells.fill(tag.input, tag.conversion, m_settings);
            }
            if (!foreign.empty()) {
                m_cells.addWarning(m_wording.rowNote(RowNote::ForeignText, foreign));
            }
            if (const XlsxCell *address = cellIn(cells, wanted[0]);
                tag.fault == RowFault::None && address != nullptr &&
                address->kind == XlsxCell::Kind::Number && mayHaveLostAZero(address->text)) {
                m_cells.addWarning(m_wording.rowNote(RowNote::ExcelNumber, address->text));
            }
            if (uncachedIn(1)) {
                m_cells.addWarning(m_wording.rowNote(RowNote::NoCachedValue, {}));
            }
            results.resize(m_results.size());
            for (std::size_t i = 0; i < m_results.size(); ++i) {
                results[i].assign(m_cells[m_results[i]]);
            }
            ++m_result.rows;
            if (m_cells.failed() && m_result.failed++ == 0) {
                m_result.firstFailedLine = number;
            }
            break;
        }
        }
        m_sink.row(number, cells, m_columns.width(), results);
    }

    static TagTableOptions inUtf8(TagTableOptions options) {
        options.encoding = "utf-8";
        return options;
    }

    const TagTableOptions m_options;
    const ModbusSettings &m_settings;
    TableColumns m_columns;
    const std::vector<std::size_t> &m_results;
    const ResultWording &m_wording;
    RowCells m_cells;
    SheetSink &m_sink;
    std::vector<std::string> m_texts;      // the row's cells, by column
    std::vector<std::size_t> m_held;       // blank rows before the header
    std::vector<std::string> m_picked;     // a row's address and type cells
    std::vector<std::string> m_rowResults; // a row's results
    SheetConversion m_result;
};

// A CSV table's records as rows of UTF-8 text cells, as a workbook holds them.
class CsvRecords : public TagTableReader::Sink {
  public:
    explicit CsvRecords(SheetRows &rows) : m_rows(rows) {}
    bool wantsMore() const { return m_wantsMore; }
    void bytes(std::string_view) override {}
    void ending(std::string_view) override {}
    void record(const TagTableReader::Record &record) override {
        // A blank line is a row, as Excel reads it; a line break inside a
        // quoted cell is not.
        const std::size_t number = record.line - m_breaksInCells;
        std::vector<XlsxCell> cells;
        for (std::size_t column = 0; column < record.cells.size() && m_wantsMore; ++column) {
            const std::string &cell = record.cells[column];
            auto text = cellToUtf8(cell, std::string(record.encoding));
            if (cell.size() >= TagTableReader::kKeptCellBytes || !text) {
                m_rows.refuse(text ? CellFault::TooLong : CellFault::NotText, record.line);
                m_wantsMore = false;
            } else if (!text->empty()) {
                m_breaksInCells += lineBreaks(*text);
                cells.push_back({column, XlsxCell::Kind::String, std::move(*text)});
            }
        }
        m_wantsMore = m_wantsMore && m_rows.take(number, cells, record.unclosedQuoteLine,
                                                 record.foreign ? record.encoding : std::string_view());
    }

  private:
    SheetRows &m_rows;
    static std::size_t lineBreaks(std::string_view text) {
        std::size_t breaks = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            breaks +=
                text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) ? 1 : 0;
        }
        return breaks;
    }

    std::size_t m_breaksInCells = 0; // line breaks inside quoted cells so far
    bool m_wantsMore = true;
};

} // namespace

SheetConversion convertWorkbook(const std::string &utf8Path, const std::string &sheet,
                                const TagTableOptions &options, const ModbusSettings &settings,
                                const std::vector<std::size_t> &results, const ResultWording &wording,
                                SheetSink &sink, const XlsxRowHandler &watch) {
    SheetRows rows(options, settings, results, wording, sink);
    const auto read = readXlsxSheet(utf8Path, sheet, [&rows, &watch](const XlsxRow &row) {
        return (!watch || watch(row)) && rows.take(row.number, row.cells, 0, {}, row.uncachedFormulas);
    });
    SheetConversion result = rows.finish();
    result.read = read;
    // Stopped on purpose, the read is no fault of the workbook's.
    if (result.read.fault == XlsxFault::Cancelled) {
        result.read.fault = XlsxFault::None;
    }
    return result;
}

SheetConversion convertCsvRows(std::FILE *table, const TagTableOptions &options,
                               const ModbusSettings &settings, const std::vector<std::size_t> &results,
                               const ResultWording &wording, SheetSink &sink) {
    SheetRows rows(options, settings, results, wording, sink);
    CsvRecords records(rows);
    TagTableReader reader(records, options.delimiter, options.encoding);
    const int readError = feedFile(table, reader, [&records] { return records.wantsMore(); });
    SheetConversion result = rows.finish();
    result.readError = readError;
    return result;
}

SheetConversion convertHeldRecords(const RecordFeed &feed, const TagTableOptions &options,
                                   const ModbusSettings &settings, const std::vector<std::size_t> &results,
                                   const ResultWording &wording, SheetSink &sink) {
    SheetRows rows(options, settings, results, wording, sink);
    CsvRecords records(rows);
    feed(records);
    return rows.finish();
}

SheetConversion convertHeldSheet(const SheetRowFeed &feed, const TagTableOptions &options,
                                 const ModbusSettings &settings, const std::vector<std::size_t> &results,
                                 const ResultWording &wording, SheetSink &sink) {
    SheetRows rows(options, settings, results, wording, sink);
    feed([&rows](const XlsxRow &row) {
        return rows.take(row.number, row.cells, 0, {}, row.uncachedFormulas);
    });
    return rows.finish();
}

bool looksLikeWorkbook(const std::string &utf8Path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(openFile(utf8Path, "rb"), &std::fclose);
    char head[4] = {};
    return file && std::fread(head, 1, sizeof head, file.get()) == sizeof head &&
           std::string_view(head, sizeof head) == "PK\x03\x04";
}

} // namespace tarnovel::tag_table
