// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_command.h"

#include "cli/convert_command.h"
#include "cli/line_reader.h"
#include "cli/row_cells.h"
#include "cli/texts.h"
#include "plc_link/read_plan.h"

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
        const ReadRequest request = pending.front();
        pending.pop_front();
        if (ended) {
            outcome.results.push_back({request, ended});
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
        RequestResult result{request, std::nullopt};
        if (failure) {
            result.failure = linkText(*failure, request.table, settings);
            const auto name = protocolName(request.table);
            std::fprintf(err, "tarnovel-cli: reading %.*s %u-%u: %s\n", static_cast<int>(name.size()),
                         name.data(), request.offset, request.offset + request.count - 1,
                         result.failure->c_str());
            if (endsTheSession(failure->error)) {
                ended = result.failure;
            }
        }
        outcome.results.push_back(std::move(result));
    }
    return outcome;
}

// Connects and reads; a failed connection fails every request.
ReadOutcome connectAndRead(const std::vector<ModbusLocation> &locations, const plc::LinkSettings &settings,
                           std::FILE *err) {
    const auto planned = plc::planReads(locations);
    if (planned.empty()) {
        return {};
    }
    auto opened = plc::ModbusLink::open(settings);
    if (const auto *failure = std::get_if<LinkFailure>(&opened)) {
        const std::string text = linkText(*failure, planned.front().table, settings);
        std::fprintf(err, "tarnovel-cli: cannot connect: %s\n", text.c_str());
        ReadOutcome outcome;
        for (const auto &request : planned) {
            outcome.results.push_back({request, text});
        }
        return outcome;
    }
    return readAll(*std::get<std::unique_ptr<plc::ModbusLink>>(opened), planned, locations, settings, err);
}

// Why a location has no value: the failure of a request that covers any of
// its bits or registers.
std::string whyNotRead(const ModbusLocation &location, const std::vector<RequestResult> &results) {
    if (location.offset < 0) {
        return "below the start address: no master can read it";
    }
    for (const auto &[request, failure] : results) {
        const std::int64_t first = request.offset;
        const std::int64_t end = first + request.count;
        if (failure && request.table == location.table && location.offset < end &&
            location.offset + location.count > first) {
            return *failure;
        }
    }
    return "not read: it lies beyond the protocol's range";
}

// The addresses as converted, and the locations of those that can be read.
struct ReadTargets {
    std::vector<Result<AddressConversion>> conversions;
    std::vector<ModbusLocation> locations;
};

ReadTargets convertAll(const ReadOptions &options) {
    ReadTargets targets;
    for (const auto &address : options.addresses) {
        targets.conversions.push_back(convertAddress(address.substr(0, kLongestAddress), options.settings));
        const auto *conversion = std::get_if<AddressConversion>(&targets.conversions.back());
        if (conversion != nullptr && address.size() <= kLongestAddress) {
            targets.locations.push_back(conversion->location);
        }
    }
    return targets;
}

// One row per address, its value or why it has none. Returns the rows that failed.
std::size_t writeRows(const ReadOptions &options, const ReadTargets &targets, const ReadOutcome &read,
                      RowWriter &writer) {
    RowCells cells;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < targets.conversions.size(); ++i) {
        const std::string &input = options.addresses[i];
        plc::DecodedValue decoded;
        if (input.size() > kLongestAddress) {
            cells.fillError(std::string_view(input).substr(0, 64), "longer than 4096 bytes");
        } else {
            cells.fill(input, targets.conversions[i], options.settings);
            if (const auto *conversion = std::get_if<AddressConversion>(&targets.conversions[i])) {
                if (const auto value = plc::decode(*conversion, read.values)) {
                    decoded = *value;
                } else {
                    cells.setError(whyNotRead(conversion->location, read.results));
                }
            }
        }
        failed += cells.failed() ? 1 : 0;
        writer.writeRow(cells, {decoded.value, decoded.raw});
    }
    return failed;
}

} // namespace

int runRead(const ReadOptions &options, std::FILE *out, std::FILE *err) {
    const ReadTargets targets = convertAll(options);
    const ReadOutcome read = connectAndRead(targets.locations, options.link, err);
    Output output(out);
    const auto writer = makeRowWriter(options.format, output, {"value", "raw"});
    const std::size_t failed = writeRows(options, targets, read, *writer);
    writer->finish();
    output.flush();
    if (output.failed()) {
        return ioFailure(err, "cannot write the output", output.error());
    }
    if (failed > 0) {
        std::fprintf(err, "tarnovel-cli: %zu of %zu addresses could not be read\n", failed,
                     targets.conversions.size());
        return kSomeFailed;
    }
    return kAllConverted;
}

} // namespace tarnovel::cli
