// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_command.h"

#include "cli/convert_command.h"
#include "cli/line_reader.h"
#include "cli/local_time.h"
#include "cli/read_output.h"
#include "cli/read_tags.h"
#include "cli/stop_signal.h"
#include "cli/texts.h"
#include "live_read/read_session.h"
#include "plc_link/read_plan.h"
#include "tag_table/row_cells.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarnovel::cli {
namespace {

using plc::LinkError;
using plc::LinkFailure;
using plc::ReadRequest;

// What the slave library's limits are called for each table, for exception 02.
std::string_view limitName(ModbusTable table) {
    switch (table) {
    case ModbusTable::Coil:
    case ModbusTable::DiscreteInput:
        return "beyond MaxIQ";
    case ModbusTable::InputRegister:
        return "beyond MaxAI";
    case ModbusTable::HoldingRegister:
        break;
    }
    return "beyond MaxHold, or the start address (HoldStart) differs from --start";
}

std::string twoHexDigits(int code) {
    char number[8];
    std::snprintf(number, sizeof number, "%02X", static_cast<unsigned>(code) & 0xFFU);
    return number;
}

// Codes 05 and above, which the PLC's slave library does not send: a
// gateway or another slave may.
std::string exceptionText(int code) {
    static constexpr std::array<std::string_view, 12> kNames = {"not a defined exception code",
                                                                "illegal function",
                                                                "illegal data address",
                                                                "illegal data value",
                                                                "slave device failure",
                                                                "acknowledge",
                                                                "slave device busy",
                                                                "negative acknowledge",
                                                                "memory parity error",
                                                                "not a defined exception code",
                                                                "gateway path unavailable",
                                                                "gateway target device failed to respond"};
    const std::string_view name = code >= 0 && code < static_cast<int>(kNames.size())
                                      ? kNames[static_cast<std::size_t>(code)]
                                      : kNames.front();
    return "exception " + twoHexDigits(code) + " (" + std::string(name) + ")";
}

std::string linkText(const LinkFailure &failure, ModbusTable table, const plc::LinkSettings &link) {
    switch (failure.error) {
    case LinkError::ConnectionRefused:
        return "connection refused: nothing listens there, or the PLC's Modbus TCP server is off";
    case LinkError::HostUnreachable:
        return "host unreachable";
    case LinkError::NameNotResolved:
        return "the host name does not resolve to an address: check --tcp";
    case LinkError::Timeout:
        return "no answer within " + std::to_string(link.timeout.count()) +
               " ms: check --unit and that the slave is configured for this address";
    case LinkError::ConnectionClosed:
        return "the PLC closed the connection before its reply was complete";
    case LinkError::IllegalFunction:
        return "exception 01 (illegal function): the PLC does not take this function code";
    case LinkError::IllegalAddress:
        return "exception 02 (illegal data address): likely " + std::string(limitName(table));
    case LinkError::IllegalValue:
        return "exception 03 (illegal data value): the request's count is out of range";
    case LinkError::DeviceFailure:
        return "exception 04 (slave device failure)";
    case LinkError::OtherException:
        return exceptionText(failure.received);
    case LinkError::IncompleteReply:
        return "the reply was not complete within " + std::to_string(link.timeout.count()) + " ms";
    case LinkError::WrongTransaction:
        return "a reply to another request: transaction id " + std::to_string(failure.received) + ", where " +
               std::to_string(failure.expected) + " was sent";
    case LinkError::NotModbus:
        return "not a Modbus reply: protocol id " + std::to_string(failure.received) + ", where Modbus has 0";
    case LinkError::WrongUnit:
        return "a reply from another slave: unit " + std::to_string(failure.received) + ", where --unit is " +
               std::to_string(failure.expected);
    case LinkError::WrongFunction:
        return "a reply with function code " + twoHexDigits(failure.received) + ", where " +
               twoHexDigits(failure.expected) + " was sent";
    case LinkError::WrongLength:
        return "a malformed reply: its length field says " + std::to_string(failure.received) +
               " bytes, its contents " + std::to_string(failure.expected);
    case LinkError::WrongByteCount:
        return "a malformed reply: " + std::to_string(failure.received) + " data bytes, where " +
               std::to_string(failure.expected) + " were asked for";
    case LinkError::BadChecksum:
        return "a reply with a wrong CRC: check baud rate, parity and wiring";
    case LinkError::DeviceMissing:
        return "no serial device " + std::get<plc::RtuTarget>(link.target).device;
    case LinkError::DeviceBusy:
        return "serial device " + std::get<plc::RtuTarget>(link.target).device +
               " is busy or may not be opened";
    case LinkError::Stopped:
        return "stopped before its reply came";
    case LinkError::Other:
        break;
    }
    return std::strerror(failure.systemError);
}

} // namespace

std::optional<plc::TcpTarget> parseTcpTarget(const std::string &text) {
    plc::TcpTarget target;
    std::string host = text;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        target.host = host.substr(1, close - 1);
        const std::string rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':' || rest.size() == 1) {
                return std::nullopt;
            }
            target.port = rest.substr(1);
        }
    } else if (const auto colon = host.find(':');
               colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
        target.host = host.substr(0, colon);
        target.port = host.substr(colon + 1);
    } else {
        target.host = host;
    }
    const bool portIsNumber = !target.port.empty() && target.port.size() <= 5 &&
                              target.port.find_first_not_of("0123456789") == std::string::npos &&
                              std::stoi(target.port) >= 1 && std::stoi(target.port) <= 65535;
    if (target.host.empty() || !portIsNumber) {
        return std::nullopt;
    }
    return target;
}

namespace {

// Why a tag has no value, in words.
std::string notReadText(const live::TagReading &reading, ModbusTable table, const plc::LinkSettings &link) {
    switch (reading.why) {
    case live::NotRead::BelowStart:
        return "below the start address: no master can read it";
    case live::NotRead::OutOfRange:
        return "not read: it lies beyond the protocol's range";
    case live::NotRead::LinkFailed:
    case live::NotRead::None:
        break;
    }
    return linkText(reading.failure, table, link);
}

// Fills the cells of one tag from a round; false when it failed.
bool fillRow(const ReadTag &tag, const live::Round &round, const ModbusSettings &settings,
             const plc::LinkSettings &link, RowCells &cells, ReadCells &readCells) {
    readCells = {};
    readCells.time = isoLocalTime(round.started);
    if (!tag.error.empty()) {
        cells.fillError(tag.input, tag.error);
        return false;
    }
    cells.fill(tag.input, tag.conversion, settings);
    const auto *conversion = std::get_if<AddressConversion>(&tag.conversion);
    if (conversion == nullptr) {
        return false;
    }
    const live::TagReading reading = live::readingOf(*conversion, tag.type, round);
    readCells.time = isoLocalTime(reading.at);
    readCells.value = reading.value;
    if (!readCells.value) {
        cells.setError(notReadText(reading, conversion->location.table, link));
        return false;
    }
    return true;
}

struct RoundTally {
    std::size_t rows = 0; // rows of addresses written
    std::size_t failed = 0;
};

// Rows for every tag of one round, until a stop is requested.
RoundTally writeRound(const ReadTags &tags, const live::Round &round, const ReadOptions &options,
                      const plc::CancelToken &stop, ReadWriter &writer) {
    const EnglishWording wording;
    RowCells cells(wording);
    if (tags.table) {
        cells.keepInputBytes();
    }
    ReadCells readCells;
    RoundTally tally;
    for (const ReadTag &tag : tags.tags) {
        if (stop.cancelled()) {
            break;
        }
        if (tag.kind != ReadTag::Kind::Address) {
            // Blank rows stay as they are; a row without an address gets empty cells.
            const RowCells none(wording);
            writer.record(tag.raw, tag.ending, tag.kind == ReadTag::Kind::Empty ? &none : nullptr, {});
            continue;
        }
        ++tally.rows;
        const bool ok = fillRow(tag, round, options.settings, options.link, cells, readCells);
        tally.failed += ok ? 0 : 1;
        if (tags.table) {
            writer.record(tag.raw, tag.ending, &cells, readCells);
        } else {
            writer.row(cells, readCells);
        }
    }
    writer.endRound();
    return tally;
}

std::vector<ModbusLocation> locationsOf(const ReadTags &tags) {
    std::vector<ModbusLocation> locations;
    for (const ReadTag &tag : tags.tags) {
        const auto *conversion = std::get_if<AddressConversion>(&tag.conversion);
        if (tag.kind == ReadTag::Kind::Address && tag.error.empty() && conversion != nullptr) {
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
                         linkText(notice.failure, request.table, link).c_str());
            break;
        case live::Notice::Kind::RequestFailed: {
            const auto name = protocolName(request.table);
            std::fprintf(err, "tarnovel-cli: reading %.*s %u-%u: %s\n", static_cast<int>(name.size()),
                         name.data(), request.offset, request.offset + request.count - 1,
                         linkText(notice.failure, request.table, link).c_str());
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

std::variant<ReadTags, int> gatherTags(const ReadOptions &options, std::FILE *in, std::FILE *err) {
    if (options.table != nullptr) {
        return readTableTags(options.table, options.tableOptions, options.settings, err);
    }
    if (options.addresses.empty()) {
        return readLineTags(in, options.type, options.settings, err);
    }
    ReadTags tags;
    for (const auto &address : options.addresses) {
        tags.tags.push_back(tagFromText(address, options.type, options.settings));
    }
    return tags;
}

} // namespace

int runRead(const ReadOptions &options, std::FILE *in, std::FILE *out, std::FILE *err) {
    auto gathered = gatherTags(options, in, err);
    if (const int *status = std::get_if<int>(&gathered)) {
        return *status;
    }
    const ReadTags &tags = std::get<ReadTags>(gathered);
    plc::CancelToken stop;
    live::ReadSession session(options.link, locationsOf(tags), stop);
    if (options.stats) {
        printStats(session.plan(), plc::lineModel(options.link), err);
    }
    const StopSignals signals(stop);
    Output output(out);
    output.setEncoding(options.tableOptions.encoding);
    const bool polling = options.interval.has_value();
    ReadWriter writer(tags.table ? OutputFormat::Csv : options.format, output,
                      options.columns.empty()
                          ? defaultReadColumns(tags.table ? OutputFormat::Csv : options.format, polling)
                          : options.columns);
    if (tags.table) {
        writer.beginTable(tags.head, tags.delimiter);
    } else {
        writer.begin();
    }
    std::size_t failed = 0;
    std::size_t rows = 0;
    std::size_t strayBytes = 0;
    bool stoppedUnread = false; // a stop cut a request short, or came after one failed
    for (std::uint64_t round = 0; !output.failed(); ++round) {
        const auto started = std::chrono::steady_clock::now();
        const live::Round read = session.readRound();
        sayNotices(read, options.link, err);
        strayBytes += read.strayBytes;
        if (read.stopped) {
            // The round is not written, so that the output stays whole; its
            // failures still count.
            stoppedUnread =
                std::any_of(read.requests.begin(), read.requests.end(),
                            [](const live::RequestOutcome &outcome) { return outcome.failure.has_value(); });
            break;
        }
        const RoundTally tally = writeRound(tags, read, options, stop, writer);
        rows += tally.rows;
        failed += tally.failed;
        if (!polling || stop.cancelled() || (options.repeat && round + 1 >= *options.repeat)) {
            break;
        }
        sleepUnlessStopped(started + *options.interval, stop);
        if (stop.cancelled()) {
            break;
        }
    }
    writer.finish();
    if (options.stats && strayBytes > 0) {
        std::fprintf(err, "tarnovel-cli: %zu stray bytes dropped: they came before a request was sent\n",
                     strayBytes);
    }
    if (output.failed()) {
        return ioFailure(err, "cannot write the output", output.error());
    }
    if (failed > 0) {
        std::fprintf(err, "tarnovel-cli: %zu of %zu %s could not be read\n", failed, rows,
                     polling ? "rows" : "addresses");
        return kSomeFailed;
    }
    return stoppedUnread ? kSomeFailed : kAllConverted;
}

} // namespace tarnovel::cli
