// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_command.h"

#include "cli/convert_command.h"
#include "cli/line_reader.h"
#include "cli/native_io.h"
#include "cli/row_writer.h"
#include "cli/stop_signal.h"
#include "cli/texts.h"
#include "conversion/number_text.h"
#include "live_read/local_time.h"
#include "live_read/read_failure_text.h"
#include "live_read/read_log.h"
#include "live_read/read_session.h"
#include "plc_link/read_plan.h"
#include "tag_table/held_table.h"
#include "tag_table/printable.h"
#include "tag_table/row_cells.h"
#include "tag_table/tag_row.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarnovel::cli {
namespace {

using live::ReadCells;
using plc::ReadRequest;
using tag_table::HeldRow;
using tag_table::HeldTable;

// Fills the cells of one tag from a round; false when it failed.
bool fillRow(const HeldRow &tag, std::string_view encoding, const live::Round &round,
             const ReadOptions &options, RowCells &cells, ReadCells &readCells) {
    readCells = {};
    readCells.time = live::localTimeText(round.started, options.time);
    if (tag.fault != tag_table::RowFault::None) {
        cells.fillError(tag.input, EnglishWording().rowFault(tag.fault, tag.quoteLine, tag.typeCell,
                                                             options.tableOptions.column));
        return false;
    }
    const auto *conversion = std::get_if<AddressConversion>(&tag.conversion);
    if (conversion == nullptr) {
        cells.fill(tag.input, tag.conversion, options.settings);
        return false;
    }
    readCells = live::readTagCells(cells, tag.input, *conversion, options.settings,
                                   live::readingOf(*conversion, tag.type, round), options.link, options.time);
    if (tag.foreign) {
        cells.addWarning(EnglishWording().rowNote(tag_table::RowNote::ForeignText, encoding));
    }
    return readCells.value.has_value();
}

// Read rows as they are written: a table's records back as they came with
// the cells appended in its delimiter, or rows of their own.
class ReadRows {
  public:
    ReadRows(const HeldTable &tags, OutputFormat format, Output &out, std::vector<std::size_t> columns,
             std::string_view timeHeading)
        : m_tags(tags), m_out(out), m_columns(std::move(columns)) {
        if (!tags.table) {
            // Text shows one short line an address, with no header.
            m_writer = makeRowWriter(format, out, m_columns, false, timeHeading);
        } else if (!tags.head.empty()) {
            // The head's own ending follows the names appended to its last line.
            const auto end = tags.head.find_last_not_of("\r\n") + 1;
            m_out.append(std::string_view(tags.head).substr(0, end));
            for (const std::size_t column : m_columns) {
                m_out.append(tags.delimiter);
                m_out.append(live::readColumnHeading(column, timeHeading));
            }
            m_out.append(end < tags.head.size() ? std::string_view(tags.head).substr(end) : "\n");
        }
    }

    // A row; `cells` none for a blank table row, which stays as it is.
    void write(const HeldRow &tag, const RowCells *cells, const ReadCells &read) {
        if (m_writer) {
            m_writer->writeRow(*cells, &read);
            return;
        }
        m_out.append(tag.raw);
        for (const std::size_t column : cells != nullptr ? m_columns : std::vector<std::size_t>()) {
            m_out.append(m_tags.delimiter);
            tag_table::appendCsvCell(m_out, live::readCellText(column, *cells, read), m_tags.delimiter);
        }
        m_out.append(tag.ending);
    }

    void endRound() {
        if (m_writer) {
            m_writer->writeHeldRows();
        }
        m_out.flush();
    }

    void finish() {
        if (m_writer) {
            m_writer->finish();
        }
        m_out.flush();
    }

  private:
    const HeldTable &m_tags;
    Output &m_out;
    std::vector<std::size_t> m_columns;
    std::unique_ptr<RowWriter> m_writer; // rows of their own, not a table's records
};

struct RoundTally {
    std::size_t rows = 0; // rows of addresses written
    std::size_t failed = 0;
};

// Rows for every tag of one round, until a stop is requested.
RoundTally writeRound(const HeldTable &tags, const live::Round &round, const ReadOptions &options,
                      const plc::CancelToken &stop, ReadRows &writer) {
    const EnglishWording wording;
    RowCells cells(wording);
    if (tags.table) {
        cells.keepInputBytes();
    }
    ReadCells readCells;
    RoundTally tally;
    for (const HeldRow &tag : tags.rows) {
        if (stop.cancelled()) {
            break;
        }
        if (tag.kind != HeldRow::Kind::Address) {
            // Blank rows stay as they are; a row without an address gets empty cells.
            const RowCells none(wording);
            writer.write(tag, tag.kind == HeldRow::Kind::Empty ? &none : nullptr, {});
            continue;
        }
        ++tally.rows;
        const bool ok = fillRow(tag, tags.encoding, round, options, cells, readCells);
        tally.failed += ok ? 0 : 1;
        writer.write(tag, &cells, readCells);
    }
    writer.endRound();
    return tally;
}

std::vector<ModbusLocation> locationsOf(const HeldTable &tags) {
    std::vector<ModbusLocation> locations;
    for (const HeldRow &tag : tags.rows) {
        const auto *conversion = std::get_if<AddressConversion>(&tag.conversion);
        if (tag.kind == HeldRow::Kind::Address && tag.fault == tag_table::RowFault::None &&
            conversion != nullptr) {
            locations.push_back(conversion->location);
        }
    }
    return locations;
}

// The notices of a round, one line each.
void sayNotices(const live::Round &round, const plc::LinkSettings &link, std::FILE *err) {
    for (const auto &notice : round.notices) {
        const auto &request = notice.request;
        switch (notice.kind) {
        case live::Notice::Kind::ConnectFailed:
            std::fprintf(err, "tarnovel-cli: cannot connect: %s\n",
                         live::linkFailureText(notice.failure, request.table, link).c_str());
            break;
        case live::Notice::Kind::RequestFailed: {
            const auto name = protocolName(request.table);
            std::fprintf(err, "tarnovel-cli: reading %.*s %u-%u: %s\n", static_cast<int>(name.size()),
                         name.data(), request.offset, request.offset + request.count - 1,
                         live::linkFailureText(notice.failure, request.table, link).c_str());
            break;
        }
        case live::Notice::Kind::Restored:
            std::fprintf(err, "tarnovel-cli: connection restored after %zu round%s\n", notice.lostRounds,
                         notice.lostRounds == 1 ? "" : "s");
            break;
        }
    }
}

void printStats(const std::vector<ReadRequest> &planned, const plc::LineModel &model, std::FILE *err) {
    const auto cost = plc::lineCost(planned, model);
    std::fprintf(err, "tarnovel-cli: one round: %zu requests, %.0f bytes on the line, %.1f ms modelled\n",
                 cost.requests, cost.bytes, cost.seconds * 1000);
}

// One address a line, blank lines skipped.
std::variant<HeldTable, int> readLineTags(const ReadOptions &options, std::FILE *in, std::FILE *err) {
    if (isTerminal(in)) {
        printTo(err, "tarnovel-cli: %s\n", typingHintText("read --help").c_str());
    }
    LineReader reader(in, isTerminal(in));
    if (!reader.start()) {
        printTo(err, "tarnovel-cli: %s\n", kUtf16InputText);
        return kUsageError;
    }
    HeldTable tags;
    while (const auto line = reader.next()) {
        if (line->tooLong) {
            HeldRow tag;
            tag.input = tag_table::utf8Head(line->text, tag_table::kShownOfTooLong);
            tag.fault = tag_table::RowFault::TooLong;
            tags.rows.push_back(std::move(tag));
        } else if (!trimBlanks(line->text).empty()) {
            tags.rows.push_back(tag_table::heldRowOf(line->text, options.type, options.settings));
        }
    }
    if (reader.failed()) {
        return ioFailure(err, "cannot read the standard input", reader.error());
    }
    return tags;
}

std::variant<HeldTable, int> gatherTags(const ReadOptions &options, std::FILE *in, std::FILE *err) {
    if (options.table != nullptr) {
        HeldTable table = tag_table::holdTable(options.table, options.tableOptions, options.settings);
        if (table.readError != 0) {
            return ioFailure(err, "cannot read the tag table", table.readError);
        }
        if (table.headerFault) {
            printTo(err, "tarnovel-cli: %s\n", tableFaultText(*table.headerFault).c_str());
            return kUsageError;
        }
        return table;
    }
    if (options.addresses.empty()) {
        return readLineTags(options, in, err);
    }
    HeldTable tags;
    for (const auto &address : options.addresses) {
        tags.rows.push_back(tag_table::heldRowOf(address, options.type, options.settings));
    }
    return tags;
}

} // namespace

int runRead(const ReadOptions &options, std::FILE *in, std::FILE *out, std::FILE *err) {
    auto gathered = gatherTags(options, in, err);
    if (const int *status = std::get_if<int>(&gathered)) {
        return *status;
    }
    const HeldTable &tags = std::get<HeldTable>(gathered);
    plc::CancelToken stop;
    live::ReadSession session(options.link, locationsOf(tags), stop,
                              plc::requestLimits(options.settings.family));
    if (options.stats) {
        printStats(session.plan(), plc::lineModel(options.link), err);
    }
    const StopSignals signals(stop);
    Output output(out);
    output.setEncoding(tags.encoding);
    const bool polling = options.interval.has_value();
    const OutputFormat format = tags.table ? OutputFormat::Csv : options.format;
    ReadRows writer(tags, format, output,
                    options.columns.empty() ? live::defaultReadColumns(format == OutputFormat::Text, polling)
                                            : options.columns,
                    live::timeHeading("time", options.time, std::chrono::system_clock::now()));
    RoundTally total;
    std::size_t strayBytes = 0;
    bool stoppedUnread = false; // a stop cut a request short, or came after one failed
    live::poll(session, {options.interval, options.repeat}, stop, [&](const live::Round &read) {
        sayNotices(read, options.link, err);
        strayBytes += read.strayBytes;
        if (read.stopped) {
            // The round is not written, so that the output stays whole; its
            // failures still count.
            stoppedUnread =
                std::any_of(read.requests.begin(), read.requests.end(),
                            [](const live::RequestOutcome &outcome) { return outcome.failure.has_value(); });
            return false;
        }
        const RoundTally tally = writeRound(tags, read, options, stop, writer);
        total.rows += tally.rows;
        total.failed += tally.failed;
        return !output.failed();
    });
    writer.finish();
    if (options.stats && strayBytes > 0) {
        std::fprintf(err, "tarnovel-cli: %zu stray bytes dropped: they came before a request was sent\n",
                     strayBytes);
    }
    if (output.failed()) {
        return ioFailure(err, "cannot write the output", output.error());
    }
    if (total.failed > 0) {
        std::fprintf(err, "tarnovel-cli: %zu of %zu %s could not be read\n", total.failed, total.rows,
                     polling ? "rows" : "addresses");
        return kSomeFailed;
    }
    return stoppedUnread ? kSomeFailed : kAllConverted;
}

} // namespace tarnovel::cli
