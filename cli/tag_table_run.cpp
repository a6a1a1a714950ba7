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
#include "cli/tag_table_reader.h"
#include "conversion/number_text.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace tarnovel::cli {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = static_cast<unsigned char>(text.front()) < 0x80 ? 1 : utf8Length(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

// A header cell as UTF-8, so that a name given on the command line finds it.
std::string headerName(std::string_view cell, const std::string &encoding) {
    if (encoding == "utf-8" || (encoding.empty() && isValidUtf8(cell))) {
        return std::string(cell);
    }
    return legacyToUtf8(cell, encoding.empty() ? "gbk" : encoding).value_or(std::string(cell));
}

// A 1-based column number given as --column, or 0.
std::size_t columnNumber(std::string_view column) {
    const auto number = readWholeNumber(column);
    return number && column.find('.') == std::string_view::npos && number->whole <= 100000
               ? static_cast<std::size_t>(number->whole)
               : 0;
}

// A tag table written back record by record, the result columns appended.
class TagTableRun {
  public:
    TagTableRun(const ModbusSettings &settings, const TagTableOptions &options, std::FILE *out)
        : m_settings(settings), m_options(options), m_output(out) {
        if (!options.header) {
            m_haveHeader = true;
            m_columnIndex = columnNumber(options.column) - 1;
            m_columnFound = true;
        }
    }

    // False once the header is known to lack the column: nothing more to read.
    bool wantsMore() const { return (!m_haveHeader || m_columnFound) && !m_output.failed(); }

    void onRecord(const TagTableReader::Record &record) {
        if (!record.ending.empty()) {
            m_ending = record.ending;
        }
        if (!m_haveHeader) {
            onHeader(record);
        } else if (m_columnFound) {
            onRow(record);
        }
    }

    int finish(int readError, std::FILE *err);

  private:
    std::string_view endingOf(const TagTableReader::Record &record) const {
        return record.ending.empty() ? std::string_view(m_ending) : record.ending;
    }

    void findColumn(const std::vector<std::string> &cells);
    void onHeader(const TagTableReader::Record &record);
    void onRow(const TagTableReader::Record &record);
    void appendResults(const TagTableReader::Record &record, bool withCells);

    const ModbusSettings &m_settings;
    const TagTableOptions &m_options;
    Output m_output;
    RowCells m_cells;
    FailureTally m_tally;
    std::size_t m_columnIndex = 0;
    bool m_haveHeader = false;
    bool m_columnFound = false;
    std::string m_ending = "\n"; // the table's own, for a last record that has none
    std::string m_preamble;
};

// By name in any case first, then by number.
void TagTableRun::findColumn(const std::vector<std::string> &cells) {
    const std::string wanted = lowerAscii(trimBlanks(m_options.column));
    for (std::size_t i = 0; i < cells.size() && !m_columnFound; ++i) {
        if (lowerAscii(trimBlanks(headerName(cells[i], m_options.encoding))) == wanted) {
            m_columnIndex = i;
            m_columnFound = true;
        }
    }
    const std::size_t number = columnNumber(m_options.column);
    if (!m_columnFound && number >= 1 && number <= cells.size()) {
        m_columnIndex = number - 1;
        m_columnFound = true;
    }
}

void TagTableRun::onHeader(const TagTableReader::Record &record) {
    if (record.cells.empty()) {
        // Blank lines before the header, written once the header is known to be good.
        m_preamble.append(record.raw).append(record.ending);
        return;
    }
    m_haveHeader = true;
    findColumn(record.cells);
    if (!m_columnFound) {
        return;
    }
    m_output.append(m_preamble);
    m_output.append(record.raw);
    for (const auto name : kColumns) {
        m_output.append(record.delimiter);
        m_output.append(name);
    }
    m_output.append(endingOf(record));
}

void TagTableRun::onRow(const TagTableReader::Record &record) {
    const auto where = [line = record.line] { return "line " + std::to_string(line); };
    const bool blank = std::all_of(record.cells.begin(), record.cells.end(),
                                   [](const std::string &cell) { return trimBlanks(cell).empty(); });
    if (blank && record.unclosedQuoteLine == 0) {
        // Blank lines and empty rows stay as they are.
        m_output.append(record.raw);
        m_output.append(record.ending);
        return;
    }
    if (record.unclosedQuoteLine != 0) {
        m_cells.fillError({}, "the quote that opens on line " + std::to_string(record.unclosedQuoteLine) +
                                  " is never closed");
    } else if (m_columnIndex >= record.cells.size()) {
        m_cells.fillError({}, "this row has no cell in column " + printable(m_options.column));
    } else {
        const std::string &cell = record.cells[m_columnIndex];
        if (trimBlanks(cell).empty()) {
            appendResults(record, false);
            return;
        }
        if (cell.size() > kLongestAddress) {
            m_cells.fillError(std::string_view(cell).substr(0, 64), "longer than 4096 bytes");
        } else {
            m_cells.fill(cell, convertAddress(cell, m_settings), m_settings);
        }
    }
    appendResults(record, true);
    m_tally.add(m_cells.failed(), where);
}

void TagTableRun::appendResults(const TagTableReader::Record &record, bool withCells) {
    m_output.append(record.raw);
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        m_output.append(record.delimiter);
        if (withCells) {
            appendCsvCell(m_output, m_cells[i], record.delimiter);
        }
    }
    m_output.append(endingOf(record));
}

int TagTableRun::finish(int readError, std::FILE *err) {
    if (readError != 0) {
        m_output.flush();
        return ioFailure(err, "cannot read the tag table", readError);
    }
    if (!m_haveHeader) {
        std::fprintf(err, "tarnovel-cli: the tag table is empty: it has no header row\n");
        return kUsageError;
    }
    if (!m_columnFound) {
        std::fprintf(err, "tarnovel-cli: the tag table has no column \"%s\"\n",
                     printable(m_options.column).c_str());
        return kUsageError;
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
    TagTableReader reader([&run](const TagTableReader::Record &record) { run.onRecord(record); },
                          options.delimiter);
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
