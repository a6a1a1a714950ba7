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
#include "plc_link/read_plan.h"
#include "tag_table/row_cells.h"

#include <array>
#include <cstring>
#include <deque>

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
    case LinkError::Other:
        break;
    }
    return std::strerror(failure.systemError);
}

// A timeout, a reply that stops short or a closed connection ends the
// session: every later request would wait for the timeout again.
bool endsTheSession(LinkError error) {
    return error == LinkError::Timeout || error == LinkError::IncompleteReply ||
           error == LinkError::ConnectionClosed;
}

struct RequestResult {
    ReadRequest request;
    std::optional<std::string> failure;
    std::chrono::system_clock::time_point at; // when its reply came, or it failed
};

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
                              std::stoi(target.port) <= 65535;
    if (target.host.empty() || !portIsNumber) {
        return std::nullopt;
    }
    return target;
}

namespace {

struct ReadOutcome {
    plc::ReadValues values;
    std::vector<RequestResult> results; // the requests as finally sent, each with its failure
    bool sessionEnded = false;          // the link is to be opened again before the next round
    bool stopped = false;               // a stop was requested before every request was sent
};

// One request, its bits or registers stored in `values` when it succeeds.
std::optional<LinkFailure> readOnce(plc::ModbusLink &link, const ReadRequest &request,
                                    plc::ReadValues &values) {
    const auto &[table, offset, count] = request;
    if (table == ModbusTable::Coil || table == ModbusTable::DiscreteInput) {
        auto bits = link.readBits(table, offset, count);
        if (auto *read = std::get_if<std::vector<std::uint8_t>>(&bits)) {
            values.storeBits(table, offset, *read);
            return std::nullopt;
        }
        return std::get<LinkFailure>(bits);
    }
    auto registers = link.readRegisters(table, offset, count);
    if (auto *read = std::get_if<std::vector<std::uint16_t>>(&registers)) {
        values.storeRegisters(table, offset, *read);
        return std::nullopt;
    }
    return std::get<LinkFailure>(registers);
}

// Sends the planned requests. A request refused with exception 02 is split
// and its halves sent again, down to single addresses, so that a bad
// neighbour spoils no address the slave can read; at most one split per
// location, since each split leaves fewer locations in each half.
ReadOutcome readAll(plc::ModbusLink &link, const std::vector<ReadRequest> &planned,
                    const std::vector<ModbusLocation> &locations, const plc::LinkSettings &settings,
                    std::FILE *err) {
    ReadOutcome outcome;
    std::deque<ReadRequest> pending(planned.begin(), planned.end());
    std::size_t splits = 0;
    std::optional<std::string> ended;
    while (!pending.empty()) {
        if (stopRequested()) {
            outcome.stopped = true;
            return outcome;
        }
        const ReadRequest request = pending.front();
        pending.pop_front();
        if (ended) {
            outcome.results.push_back({request, ended, std::chrono::system_clock::now()});
            continue;
        }
        const auto failure = readOnce(link, request, outcome.values);
        if (failure && failure->error == LinkError::IllegalAddress && splits < locations.size()) {
            const auto halves = plc::splitRead(request, locations);
            if (!halves.empty()) {
                ++splits;
                pending.insert(pending.begin(), halves.begin(), halves.end());
                continue;
            }
        }
        RequestResult result{request, std::nullopt, std::chrono::system_clock::now()};
        if (failure) {
            result.failure = linkText(*failure, request.table, settings);
            const auto name = protocolName(request.table);
            std::fprintf(err, "tarnovel-cli: reading %.*s %u-%u: %s\n", static_cast<int>(name.size()),
                         name.data(), request.offset, request.offset + request.count - 1,
                         result.failure->c_str());
            if (endsTheSession(failure->error)) {
                ended = result.failure;
                outcome.sessionEnded = true;
            }
        }
        outcome.results.push_back(std::move(result));
    }
    return outcome;
}

// The link over the rounds of a poll: opened when first needed, and again
// in the round after one that lost it.
class Session {
  public:
    Session(const plc::LinkSettings &settings, std::FILE *err) : m_settings(settings), m_err(err) {}

    ReadOutcome read(const std::vector<ReadRequest> &planned, const std::vector<ModbusLocation> &locations) {
        if (planned.empty()) {
            return {};
        }
        if (!m_link) {
            auto opened = plc::ModbusLink::open(m_settings);
            if (const auto *failure = std::get_if<LinkFailure>(&opened)) {
                const std::string text = linkText(*failure, planned.front().table, m_settings);
                std::fprintf(m_err, "tarnovel-cli: cannot connect: %s\n", text.c_str());
                ReadOutcome outcome;
                for (const auto &request : planned) {
                    outcome.results.push_back({request, text, std::chrono::system_clock::now()});
                }
                return outcome;
            }
            m_link = std::move(std::get<std::unique_ptr<plc::ModbusLink>>(opened));
        }
        ReadOutcome outcome = readAll(*m_link, planned, locations, m_settings, m_err);
        if (outcome.sessionEnded) {
            m_link.reset();
        }
        return outcome;
    }

  private:
    const plc::LinkSettings &m_settings;
    std::FILE *m_err;
    std::unique_ptr<plc::ModbusLink> m_link;
};

// The requests that cover any of the location's bits or registers.
template <typename Visit>
void forEachCovering(const ModbusLocation &location, const ReadOutcome &read, Visit visit) {
    for (const auto &result : read.results) {
        const std::int64_t first = result.request.offset;
        const std::int64_t end = first + result.request.count;
        if (result.request.table == location.table && location.offset < end &&
            location.offset + location.count > first) {
            visit(result);
        }
    }
}

// Why a location has no value: the failure of a request that covers it.
std::string whyNotRead(const ModbusLocation &location, const ReadOutcome &read) {
    if (location.offset < 0) {
        return "below the start address: no master can read it";
    }
    std::optional<std::string> why;
    forEachCovering(location, read, [&why](const RequestResult &result) {
        if (result.failure && !why) {
            why = result.failure;
        }
    });
    return why.value_or("not read: it lies beyond the protocol's range");
}

// When the location's last reply came.
std::chrono::system_clock::time_point readAt(const ModbusLocation &location, const ReadOutcome &read,
                                             std::chrono::system_clock::time_point roundStart) {
    auto at = roundStart;
    forEachCovering(location, read, [&at](const RequestResult &result) { at = std::max(at, result.at); });
    return at;
}

// Fills the cells of one tag from a round's outcome; false when it failed.
bool fillRow(const ReadTag &tag, const ReadOutcome &read, std::chrono::system_clock::time_point roundStart,
             const ModbusSettings &settings, RowCells &cells, ReadCells &readCells) {
    readCells = {};
    readCells.time = isoLocalTime(roundStart);
    if (!tag.error.empty()) {
        cells.fillError(tag.input, tag.error);
        return false;
    }
    cells.fill(tag.input, tag.conversion, settings);
    const auto *conversion = std::get_if<AddressConversion>(&tag.conversion);
    if (conversion == nullptr) {
        return false;
    }
    readCells.time = isoLocalTime(readAt(conversion->location, read, roundStart));
    readCells.value = plc::decode(*conversion, tag.type, read.values);
    if (!readCells.value) {
        cells.setError(whyNotRead(conversion->location, read));
        return false;
    }
    return true;
}

struct RoundTally {
    std::size_t rows = 0; // rows of addresses written
    std::size_t failed = 0;
};

// Rows for every tag of one round, until a stop is requested.
RoundTally writeRound(const ReadTags &tags, const ReadOutcome &read,
                      std::chrono::system_clock::time_point roundStart, const ModbusSettings &settings,
                      ReadWriter &writer) {
    const EnglishWording wording;
    RowCells cells(wording);
    if (tags.table) {
        cells.keepInputBytes();
    }
    ReadCells readCells;
    RoundTally tally;
    for (const ReadTag &tag : tags.tags) {
        if (stopRequested()) {
            break;
        }
        if (tag.kind != ReadTag::Kind::Address) {
            // Blank rows stay as they are; a row without an address gets empty cells.
            const RowCells none(wording);
            writer.record(tag.raw, tag.ending, tag.kind == ReadTag::Kind::Empty ? &none : nullptr, {});
            continue;
        }
        ++tally.rows;
        const bool ok = fillRow(tag, read, roundStart, settings, cells, readCells);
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
    const auto locations = locationsOf(tags);
    const auto model = plc::lineModel(options.link);
    const auto planned = plc::planReads(locations, model);
    if (options.stats) {
        printStats(planned, model, err);
    }
    watchStopSignals();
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
    Session session(options.link, err);
    std::size_t failed = 0;
    std::size_t rows = 0;
    for (std::uint64_t round = 0; !output.failed(); ++round) {
        const auto started = std::chrono::steady_clock::now();
        const auto roundStart = std::chrono::system_clock::now();
        const ReadOutcome read = session.read(planned, locations);
        if (read.stopped) {
            break;
        }
        const RoundTally tally = writeRound(tags, read, roundStart, options.settings, writer);
        rows += tally.rows;
        failed += tally.failed;
        if (!polling || stopRequested() || (options.repeat && round + 1 >= *options.repeat)) {
            break;
        }
        sleepUnlessStopped(started + *options.interval);
        if (stopRequested()) {
            break;
        }
    }
    writer.finish();
    if (output.failed()) {
        return ioFailure(err, "cannot write the output", output.error());
    }
    if (failed > 0) {
        std::fprintf(err, "tarnovel-cli: %zu of %zu %s could not be read\n", failed, rows,
                     polling ? "rows" : "addresses");
        return kSomeFailed;
    }
    return kAllConverted;
}

} // namespace tarnovel::cli
