// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_command.h"

#include "cli/convert_command.h"
#include "cli/line_reader.h"
#include "cli/row_cells.h"
#include "cli/texts.h"
#include "plc_link/read_plan.h"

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

std::string linkText(const LinkFailure &failure, ModbusTable table, const plc::LinkSettings &link) {
    switch (failure.error) {
    case LinkError::ConnectionRefused:
        return "connection refused: nothing listens there, or the PLC's Modbus TCP server is off";
    case LinkError::HostUnreachable:
        return "host unreachable";
    case LinkError::Timeout:
        return "no answer within " + std::to_string(link.timeout.count()) + " ms";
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
        return "an exception reply with a code above 04, which the slave library does not send";
    case LinkError::WrongLength:
        return "a reply of the wrong length";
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

// A timeout or a closed connection ends the session: every later request
// would wait for the timeout again.
bool endsTheSession(LinkError error) {
    return error == LinkError::Timeout || error == LinkError::ConnectionClosed;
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

int runRead(const ReadOptions &options, std::FILE *out, std::FILE *err) {
    std::vector<Result<AddressConversion>> conversions;
    std::vector<ModbusLocation> locations;
    for (const auto &address : options.addresses) {
        conversions.push_back(convertAddress(address.substr(0, kLongestAddress), options.settings));
        if (const auto *conversion = std::get_if<AddressConversion>(&conversions.back())) {
            locations.push_back(conversion->location);
        }
    }

    plc::ReadValues values;
    std::vector<RequestResult> results;
    for (const auto &request : plc::planReads(locations)) {
        results.push_back({request, std::nullopt});
    }
    if (!results.empty()) {
        auto opened = plc::ModbusLink::open(options.link);
        if (const auto *failure = std::get_if<LinkFailure>(&opened)) {
            const std::string text = linkText(*failure, results.front().request.table, options.link);
            std::fprintf(err, "tarnovel-cli: cannot connect: %s\n", text.c_str());
            for (auto &result : results) {
                result.failure = text;
            }
        } else {
            auto &link = *std::get<std::unique_ptr<plc::ModbusLink>>(opened);
            std::optional<std::string> ended;
            for (auto &result : results) {
                const auto &[table, offset, count] = result.request;
                if (ended) {
                    result.failure = ended;
                    continue;
                }
                std::optional<LinkFailure> failure;
                if (table == ModbusTable::Coil || table == ModbusTable::DiscreteInput) {
                    auto bits = link.readBits(table, offset, count);
                    if (auto *read = std::get_if<std::vector<std::uint8_t>>(&bits)) {
                        values.storeBits(table, offset, *read);
                    } else {
                        failure = std::get<LinkFailure>(bits);
                    }
                } else {
                    auto registers = link.readRegisters(table, offset, count);
                    if (auto *read = std::get_if<std::vector<std::uint16_t>>(&registers)) {
                        values.storeRegisters(table, offset, *read);
                    } else {
                        failure = std::get<LinkFailure>(registers);
                    }
                }
                if (failure) {
                    result.failure = linkText(*failure, table, options.link);
                    std::fprintf(err, "tarnovel-cli: reading %.*s %u-%u: %s\n",
                                 static_cast<int>(protocolName(table).size()), protocolName(table).data(),
                                 offset, offset + count - 1, result.failure->c_str());
                    if (endsTheSession(failure->error)) {
                        ended = result.failure;
                    }
                }
            }
        }
    }

    Output output(out);
    const auto writer = makeRowWriter(options.format, output, {"value", "raw"});
    RowCells cells;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < conversions.size(); ++i) {
        const auto &input = options.addresses[i];
        cells.fill(std::string_view(input).substr(0, kLongestAddress), conversions[i], options.settings);
        std::string value;
        std::string raw;
        std::string error;
        if (const auto *conversion = std::get_if<AddressConversion>(&conversions[i])) {
            const auto &location = conversion->location;
            if (location.offset < 0) {
                error = "below the start address: no master can read it";
            } else if (const auto decoded = plc::decode(*conversion, values)) {
                value = decoded->value;
                raw = decoded->raw;
            } else {
                for (const auto &result : results) {
                    const auto &request = result.request;
                    if (request.table == location.table && location.offset >= request.offset &&
                        location.offset < static_cast<std::int64_t>(request.offset + request.count) &&
                        result.failure) {
                        error = *result.failure;
                    }
                }
            }
        }
        if (!error.empty()) {
            cells.setError(error);
        }
        failed += cells.failed() ? 1 : 0;
        writer->writeRow(cells, {value, raw});
    }
    writer->finish();
    if (failed > 0) {
        std::fprintf(err, "tarnovel-cli: %zu of %zu addresses could not be read\n", failed,
                     conversions.size());
        return kSomeFailed;
    }
    return kAllConverted;
}

} // namespace tarnovel::cli
