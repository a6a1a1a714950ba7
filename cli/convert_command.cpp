// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_command.h"

#include "cli/failure_tally.h"
#include "cli/line_reader.h"
#include "cli/native_io.h"
#include "cli/printable.h"
#include "cli/row_cells.h"
#include "cli/tag_table_reader.h"
#include "conversion/number_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace tarnovel::cli {
namespace {

// One input and the addresses that follow it, one row each.
template <typename Where>
void convertOne(std::string_view input, const ConvertOptions &options, RowCells &cells, RowWriter &writer,
                FailureTally &tally, const Where &where) {
    static const std::vector<std::string_view> kNoExtra;
    auto result = convertAddress(input, options.settings);
    for (std::uint32_t step = 0; step < options.count; ++step) {
        if (step > 0) {
            const auto &previous = std::get<AddressConversion>(result);
            const auto next = advance(previous.plc, 1);
            if (const auto *failure = failureOf(next)) {
                result = *failure;
            } else {
                const auto location = locate(std::get<PlcAddress>(next), options.settings);
                if (const auto *where = failureOf(location)) {
                    result = *where;
                } else {
                    result =
                        AddressConversion{std::get<PlcAddress>(next), std::get<ModbusLocation>(location)};
                }
            }
        }
        cells.fill(input, result, options.settings);
        writer.writeRow(cells, kNoExtra);
        tally.add(cells.failed(), where);
        if (failureOf(result)) {
            return; // nothing follows an address that does not exist
        }
    }
}

bool isBlankLine(std::string_view text) {
    return trimBlanks(text).empty();
}

void convertLine(std::string_view text, std::size_t number, bool tooLong, const ConvertOptions &options,
                 RowCells &cells, RowWriter &writer, FailureTally &tally) {
    const auto where = [number] { return "line " + std::to_string(number); };
    if (tooLong) {
        cells.fillError(text.substr(0, 64), "longer than 4096 bytes");
        writer.writeRow(cells, {});
        tally.add(true, where);
        return;
    }
    convertOne(text, options, cells, writer, tally, where);
}

std::string_view withoutBom(std::string_view text) {
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

// A tag table written back record by record, the result columns appended.
class TagTableRun {
  public:
    TagTableRun(const ModbusSettings &settings, const std::string &column, std::FILE *out)
        : m_settings(settings), m_column(column), m_output(out) {}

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

    void onHeader(const TagTableReader::Record &record);
    void onRow(const TagTableReader::Record &record);
    void appendResults(const TagTableReader::Record &record, bool withCells);

    const ModbusSettings &m_settings;
    const std::string &m_column;
    Output m_output;
    RowCells m_cells;
    FailureTally m_tally;
    std::size_t m_columnIndex = 0;
    bool m_haveHeader = false;
    bool m_columnFound = false;
    std::string m_ending = "\n"; // the table's own, for a last record that has none
    std::string m_preamble;
};

void TagTableRun::onHeader(const TagTableReader::Record &record) {
    if (record.cells.empty()) {
        // Blank lines before the header, written once the header is known to be good.
        m_preamble.append(record.raw).append(record.ending);
        return;
    }
    m_haveHeader = true;
    for (std::size_t i = 0; i < record.cells.size() && !m_columnFound; ++i) {
        if (trimBlanks(i == 0 ? withoutBom(record.cells[i]) : record.cells[i]) == m_column) {
            m_columnIndex = i;
            m_columnFound = true;
        }
    }
    if (!m_columnFound) {
        return;
    }
    m_output.append(m_preamble);
    m_output.append(record.raw);
    for (const auto name : kColumns) {
        m_output.append(',');
        m_output.append(name);
    }
    m_output.append(endingOf(record));
}

void TagTableRun::onRow(const TagTableReader::Record &record) {
    const auto where = [line = record.line] { return "line " + std::to_string(line); };
    const bool blank = std::all_of(record.cells.begin(), record.cells.end(),
                                   [](const std::string &cell) { return trimBlanks(cell).empty(); });
    if (blank) {
        // Blank lines and empty rows stay as they are.
        m_output.append(record.raw);
        m_output.append(record.ending);
        return;
    }
    if (m_columnIndex >= record.cells.size()) {
        m_cells.fillError({}, "this row has no cell in column " + m_column);
        appendResults(record, true);
        m_tally.add(true, where);
        return;
    }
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
    appendResults(record, true);
    m_tally.add(m_cells.failed(), where);
}

void TagTableRun::appendResults(const TagTableReader::Record &record, bool withCells) {
    m_output.append(record.raw);
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        m_output.append(',');
        if (withCells) {
            appendCsvCell(m_output, m_cells[i]);
        }
    }
    m_output.append(endingOf(record));
}

int TagTableRun::finish(int readError, std::FILE *err) {
    if (readError != 0) {
        return ioFailure(err, "cannot read the tag table", readError);
    }
    if (!m_haveHeader) {
        std::fprintf(err, "tarnovel-cli: the tag table is empty: it has no header row\n");
        return kUsageError;
    }
    if (!m_columnFound) {
        std::fprintf(err, "tarnovel-cli: the tag table has no column \"%s\"\n", printable(m_column).c_str());
        return kUsageError;
    }
    m_output.flush();
    if (m_output.failed()) {
        return ioFailure(err, "cannot write the output", m_output.error());
    }
    return m_tally.finish(err, "rows");
}

} // namespace

int ioFailure(std::FILE *err, const char *what, int error) {
    std::fprintf(err, "tarnovel-cli: %s: %s\n", what, std::strerror(error));
    return kIoFailure;
}

namespace {

void convertArguments(const ConvertOptions &options, Output &output, RowWriter &writer, FailureTally &tally) {
    RowCells cells;
    for (std::size_t i = 0; i < options.addresses.size() && !output.failed(); ++i) {
        const std::string &address = options.addresses[i];
        const auto where = [&] {
            return "argument " + std::to_string(i + 1) + " (" + printable(address.substr(0, 40)) + ")";
        };
        if (address.size() > kLongestAddress) {
            cells.fillError(address.substr(0, 64), "longer than 4096 bytes");
            writer.writeRow(cells, {});
            tally.add(true, where);
            continue;
        }
        convertOne(address, options, cells, writer, tally, where);
    }
}

// One row or more a line. A failed write ends the run at once, however much
// input is left; on a terminal each line's rows go out as it is entered.
void convertLines(const ConvertOptions &options, LineReader &reader, Output &output, RowWriter &writer,
                  FailureTally &tally, bool flushEachLine) {
    RowCells cells;
    while (!output.failed()) {
        const auto line = reader.next();
        if (!line) {
            break;
        }
        if (!isBlankLine(line->text)) {
            convertLine(line->text, line->number, line->tooLong, options, cells, writer, tally);
        }
        if (flushEachLine) {
            writer.writeHeldRows();
            output.flush();
        }
    }
}

#ifdef _WIN32
constexpr const char *kEndOfInput = "Ctrl+Z then Enter";
#else
constexpr const char *kEndOfInput = "Ctrl+D";
#endif

} // namespace

int runConvert(const ConvertOptions &options, std::FILE *in, std::FILE *out, std::FILE *err) {
    const bool typed = options.addresses.empty() && isTerminal(in);
    if (typed) {
        std::fprintf(err,
                     "tarnovel-cli: type one address a line, end with %s; or give the addresses as "
                     "arguments (--help)\n",
                     kEndOfInput);
    }
    LineReader reader(in, typed);
    if (options.addresses.empty() && !reader.start()) {
        std::fprintf(err, "tarnovel-cli: the input is UTF-16 (it starts with a UTF-16 byte order mark); "
                          "save it as UTF-8\n");
        return kUsageError;
    }
    Output output(out);
    const auto writer = makeRowWriter(options.format, output);
    FailureTally tally;
    if (!options.addresses.empty()) {
        convertArguments(options, output, *writer, tally);
    } else {
        convertLines(options, reader, output, *writer, tally, isTerminal(out));
        if (reader.failed()) {
            writer->finish();
            output.flush();
            return ioFailure(err, "cannot read the input", reader.error());
        }
    }
    writer->finish();
    output.flush();
    if (output.failed()) {
        return ioFailure(err, "cannot write the output", output.error());
    }
    return tally.finish(err, options.addresses.empty() ? "lines" : "addresses");
}

int runTagTable(const ModbusSettings &settings, std::FILE *table, const std::string &column, std::FILE *out,
                std::FILE *err) {
    TagTableRun run(settings, column, out);
    TagTableReader reader([&run](const TagTableReader::Record &record) { run.onRecord(record); });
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
