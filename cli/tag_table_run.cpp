// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/tag_table_run.h"

#include "cli/convert_command.h"
#include "cli/failure_tally.h"
#include "cli/line_reader.h"
#include "cli/native_io.h"
#include "cli/printable.h"
#include "cli/row_cells.h"
#include "cli/row_writer.h"
#include "cli/table_columns.h"
#include "cli/tag_table_reader.h"
#include "cli/texts.h"
#include "conversion/number_text.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace tarnovel::cli {
namespace {

// A tag table written back record by record as it streams in, the result
// columns appended. Only the header is held, until its column is found.
class TagTableRun : public TagTableReader::Sink {
  public:
    TagTableRun(const ModbusSettings &settings, const TagTableOptions &options, std::FILE *out)
        : m_settings(settings), m_options(options), m_output(out) {
        if (!options.header) {
            m_state = State::Rows;
            m_columnIndex = columnNumber(options.column) - 1;
            if (!options.typeColumn.empty()) {
                m_typeIndex = columnNumber(options.typeColumn) - 1;
            }
        }
    }

    // False once the header is known to lack the column: nothing more to read.
    bool wantsMore() const { return m_state != State::NoColumn && !m_output.failed(); }

    void bytes(std::string_view bytes) override {
        if (m_state == State::Header) {
            m_head.append(bytes);
        } else if (m_state == State::Rows) {
            m_output.append(bytes);
        }
    }

    void record(const TagTableReader::Record &record) override {
        if (m_state == State::Header) {
            onHeader(record);
        } else if (m_state == State::Rows) {
            onRow(record);
        }
    }

    void ending(std::string_view ending) override {
        m_ending = ending;
        m_endingOwed = false;
        bytes(ending);
    }

    std::vector<std::size_t> columns() const override {
        if (m_state != State::Rows) {
            return {};
        }
        if (m_typeIndex) {
            return {m_columnIndex, *m_typeIndex};
        }
        return {m_columnIndex};
    }

    int finish(int readError, std::FILE *err);

  private:
    enum class State {
        Header,   // before the header: its bytes and blank lines before it are held
        Rows,     // the column is known: records are written as they come
        NoColumn, // the header lacks the column: nothing is written
    };

    std::optional<DataType> rowType(const TagTableReader::Record &record);
    void onHeader(const TagTableReader::Record &record);
    void onRow(const TagTableReader::Record &record);
    void appendResults(char delimiter, bool withCells);

    const ModbusSettings &m_settings;
    const TagTableOptions &m_options;
    Output m_output;
    RowCells m_cells;
    FailureTally m_tally;
    State m_state = State::Header;
    std::size_t m_columnIndex = 0;
    std::optional<std::size_t> m_typeIndex;
    std::string m_missingColumn; // the column the header lacks
    std::string m_head;          // blank lines and the header, until the column is found
    std::string m_ending = "\n"; // the table's own, for a last record that has none
    bool m_endingOwed = false;   // results were appended to a record whose ending has not come
};

void TagTableRun::onHeader(const TagTableReader::Record &record) {
    if (record.cells.empty()) {
        return; // blank lines before the header, written with it once it is known to be good
    }
    const auto address = findColumn(record.cells, m_options.column, m_options.encoding);
    const auto type = m_options.typeColumn.empty()
                          ? std::optional<std::size_t>(0)
                          : findColumn(record.cells, m_options.typeColumn, m_options.encoding);
    m_state = address && type ? State::Rows : State::NoColumn;
    m_missingColumn = !address ? m_options.column : m_options.typeColumn;
    m_columnIndex = address.value_or(0);
    m_typeIndex = m_options.typeColumn.empty() ? std::nullopt : type;
    if (m_state == State::Rows) {
        m_output.append(m_head);
        for (const auto name : kColumns) {
            m_output.append(record.delimiter);
            m_output.append(name);
        }
        m_endingOwed = true;
    }
    m_head.clear();
    m_head.shrink_to_fit();
}

void TagTableRun::onRow(const TagTableReader::Record &record) {
    const auto where = [line = record.line] { return "line " + std::to_string(line); };
    if (record.blank && record.unclosedQuoteLine == 0) {
        return; // blank lines and empty rows stay as they are
    }
    if (record.unclosedQuoteLine != 0) {
        m_cells.fillError({}, "the quote that opens on line " + std::to_string(record.unclosedQuoteLine) +
                                  " is never closed");
    } else if (m_columnIndex >= record.cellCount) {
        m_cells.fillError({}, "this row has no cell in column " + printable(m_options.column));
    } else {
        const std::string &cell = record.cells.front();
        if (trimBlanks(cell).empty()) {
            appendResults(record.delimiter, false);
            return;
        }
        const auto type = rowType(record);
        if (cell.size() > kLongestAddress) {
            m_cells.fillError(std::string_view(cell).substr(0, 64), "longer than 4096 bytes");
        } else if (!type && m_typeIndex && m_typeIndex < record.cellCount &&
                   !trimBlanks(record.cells[1]).empty()) {
            m_cells.fillError(cell, unknownTypeText(record.cells[1]));
        } else {
            m_cells.fill(cell, convertInput(cell, type, m_settings), m_settings);
        }
    }
    appendResults(record.delimiter, true);
    m_tally.add(m_cells.failed(), where);
}

// The row's type cell, or --type where it is blank or missing.
std::optional<DataType> TagTableRun::rowType(const TagTableReader::Record &record) {
    if (!m_typeIndex || *m_typeIndex >= record.cellCount || trimBlanks(record.cells[1]).empty()) {
        return m_options.type;
    }
    return parseDataType(record.cells[1]);
}

void TagTableRun::appendResults(char delimiter, bool withCells) {
    m_endingOwed = true;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        m_output.append(delimiter);
        if (withCells) {
            appendCsvCell(m_output, m_cells[i], delimiter);
        }
    }
}

int TagTableRun::finish(int readError, std::FILE *err) {
    if (readError != 0) {
        m_output.flush();
        return ioFailure(err, "cannot read the tag table", readError);
    }
    if (m_state == State::Header) {
        std::fprintf(err, "tarnovel-cli: the tag table is empty: it has no header row\n");
        return kUsageError;
    }
    if (m_state == State::NoColumn) {
        std::fprintf(err, "tarnovel-cli: the tag table has no column \"%s\"\n",
                     printable(m_missingColumn).c_str());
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

int runTagTable(const ModbusSettings &settings, std::FILE *table, const TagTableOptions &options,
                std::FILE *out, std::FILE *err) {
    TagTableRun run(settings, options, out);
    TagTableReader reader(run, options.delimiter);
    std::array<char, 1 << 16> buffer{};
    std::size_t got = 0;
    while (run.wantsMore() && (got = std::fread(buffer.data(), 1, buffer.size(), table)) > 0) {
        reader.feed({buffer.data(), got});
    }
    // EIO where a failed read leaves no reason of its own.
    const int readError = std::ferror(table) != 0 ? (errno != 0 ? errno : EIO) : 0;
    if (run.wantsMore()) {
        reader.finish();
    }
    return run.finish(readError, err);
}

} // namespace tarnovel::cli
