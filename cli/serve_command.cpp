// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/serve_command.h"

#include "cli/convert_command.h"
#include "cli/native_io.h"
#include "cli/row_writer.h"
#include "cli/stop_signal.h"
#include "cli/table_values.h"
#include "cli/texts.h"
#include "conversion/number_text.h"
#include "live_read/local_time.h"
#include "live_read/value_decoding.h"
#include "live_read/value_text.h"
#include "plc_sim/value_encoding.h"
#include "plc_sim/value_generator.h"
#include "tag_table/printable.h"

#include <chrono>
#include <cinttypes>
#include <map>
#include <thread>
#include <utility>

namespace tarnovel::cli {
namespace {

using tag_table::printable;

// A tag with its value from text: a generator, or a value of its type.
std::variant<sim::SimTag, std::string> tagWithValue(std::string_view address, std::optional<DataType> type,
                                                    std::string_view value, const ModbusSettings &settings) {
    if (const auto unknown = splitTypeSuffix(address).unknownType; !unknown.empty()) {
        return unknownTypeText(unknown);
    }
    auto tag = sim::tagAt(address, type, std::uint64_t{0}, settings);
    if (const Failure *failure = failureOf(tag)) {
        return tag_table::failureText(*failure, address, settings);
    }
    auto &made = std::get<sim::SimTag>(tag);
    if (value.empty()) {
        return std::string("no value after =");
    }
    auto source = sim::parseValueSource(value, made.type);
    if (const auto *failure = std::get_if<sim::SourceFailure>(&source)) {
        const auto *generator = std::get_if<sim::GeneratorFailure>(failure);
        return printable(value) + ": " +
               (generator ? generatorFailureText(*generator)
                          : valueFailureText(std::get<sim::ValueFailure>(*failure), made.type));
    }
    made.source = std::get<sim::ValueSource>(std::move(source));
    return std::move(made);
}

// Why a tag that converts lies outside what the slave serves.
std::string notServedText(const sim::SimTag &tag, const sim::SlaveSetup &setup) {
    switch (tag.conversion.location.table) {
    case ModbusTable::Coil:
    case ModbusTable::DiscreteInput:
        return "past the " + std::to_string(setup.maxIq) + " I and Q bits served (--max-iq)";
    case ModbusTable::InputRegister:
        return "past the " + std::to_string(setup.maxAi) + " input registers served (--max-ai)";
    case ModbusTable::HoldingRegister:
        break;
    }
    return "outside the " + std::to_string(setup.maxHold) + " holding registers served (--max-hold" +
           (setup.address.holdOffset != 0 ? ", --hold-offset)" : ")");
}

// The tags set, by where they begin, so that a write to one shows as its type.
using KnownTags = std::map<std::pair<ModbusTable, std::int64_t>, sim::SimTag>;

void remember(KnownTags &known, const sim::SimTag &tag) {
    // A V bit shares its register with others: a write to it shows raw.
    if (!tag.conversion.location.bit) {
        known[{tag.conversion.location.table, tag.conversion.location.offset}] = tag;
    }
}

std::string plcAt(ModbusTable table, std::int64_t offset, const KnownTags &known,
                  const ModbusSettings &settings) {
    if (const auto found = known.find({table, offset}); found != known.end()) {
        return plcText(found->second.conversion.plc, settings.family);
    }
    if (offset < 0 || offset > kLastProtocolAddress) {
        return {};
    }
    const auto address = plcAddressOf({table, static_cast<std::uint32_t>(offset), std::nullopt}, settings);
    return failureOf(address) != nullptr ? std::string()
                                         : plcText(std::get<PlcAddress>(address), settings.family);
}

bool isBitTable(ModbusTable table) {
    return table == ModbusTable::Coil || table == ModbusTable::DiscreteInput;
}

// The values written: each tag set there as its type, the rest raw (bits
// as 0 and 1, registers in hexadecimal), separated by blanks.
std::string writtenText(const sim::ReceivedWrite &write, const KnownTags &known) {
    live::ReadValues values;
    if (isBitTable(write.table)) {
        values.storeBits(write.table, write.offset,
                         std::vector<std::uint8_t>(write.values.begin(), write.values.end()));
    } else {
        values.storeRegisters(write.table, write.offset, write.values);
    }
    std::string text;
    for (std::size_t i = 0; i < write.values.size();) {
        text += text.empty() ? "" : " ";
        const auto found = known.find({write.table, write.offset + static_cast<std::int64_t>(i)});
        if (found != known.end() && i + found->second.conversion.location.count <= write.values.size()) {
            if (const auto decoded = live::decode(found->second.conversion, found->second.type, values)) {
                text += live::typedText(found->second.type, decoded->bits);
                i += found->second.conversion.location.count;
                continue;
            }
        }
        if (isBitTable(write.table)) {
            text += write.values[i] != 0 ? "1" : "0";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(write.values[i]));
            text += hex;
        }
        ++i;
    }
    return text;
}

// The rows on standard output: each write, and with --log each request.
class EventRows {
  public:
    EventRows(std::FILE *out, const KnownTags &known, const ModbusSettings &settings)
        : m_out(out), m_known(known), m_settings(settings) {
        m_out.append("time,client,function,reference,plc,count,value,answer\r\n");
        m_out.flush();
    }

    // Oldest first, a request before the write it made.
    void write(const std::vector<sim::ServedRequest> &requests,
               const std::vector<sim::ReceivedWrite> &writes) {
        std::size_t r = 0;
        std::size_t w = 0;
        while (r < requests.size() || w < writes.size()) {
            if (w == writes.size() || (r < requests.size() && requests[r].time <= writes[w].time)) {
                request(requests[r++]);
            } else {
                written(writes[w++]);
            }
        }
        m_out.flush();
    }

    bool failed() const { return m_out.failed(); }
    int error() const { return m_out.error(); }

  private:
    void row(std::chrono::system_clock::time_point time, const std::string &client, std::uint8_t function,
             std::optional<ModbusTable> table, std::int64_t offset, std::size_t count,
             const std::string &value, const std::string &answer) {
        char code[4];
        std::snprintf(code, sizeof code, "%02u", static_cast<unsigned>(function));
        const std::string cells[] = {live::localTimeText(time, live::TimeStyle::Iso),
                                     client,
                                     code,
                                     table ? referenceTextAt(*table, offset) : std::string(),
                                     table ? plcAt(*table, offset, m_known, m_settings) : std::string(),
                                     std::to_string(count),
                                     value,
                                     answer};
        bool first = true;
        for (const std::string &cell : cells) {
            if (!first) {
                m_out.append(',');
            }
            first = false;
            appendCsvCell(m_out, cell);
        }
        m_out.append("\r\n");
    }

    void request(const sim::ServedRequest &request) {
        const std::string answer = request.otherUnit   ? "not answered: unit " + std::to_string(request.unit)
                                   : request.dropped   ? "dropped"
                                   : request.exception ? exceptionText(*request.exception)
                                                       : "answered";
        row(request.time, request.client, request.function, request.table, request.offset, request.count, {},
            answer);
    }

    void written(const sim::ReceivedWrite &write) {
        row(write.time, write.client, write.function, write.table, write.offset, write.values.size(),
            writtenText(write, m_known), "written");
    }

    Output m_out;
    const KnownTags &m_known;
    const ModbusSettings &m_settings;
};

void sayConnections(const std::vector<sim::ConnectionEvent> &events, const ServeOptions &options,
                    std::FILE *err) {
    for (const auto &event : events) {
        const std::string client = printable(event.client);
        switch (event.kind) {
        case sim::ConnectionEventKind::RefusedPastLimit:
            printTo(err, "tarnovel-cli: %s refused: %d clients are connected (--max-connections)\n",
                    client.c_str(), options.serving.maxConnections);
            break;
        case sim::ConnectionEventKind::ClosedIdle:
            printTo(err, "tarnovel-cli: %s closed: silent for %lld s\n", client.c_str(),
                    static_cast<long long>(options.serving.idleLimit.count()));
            break;
        case sim::ConnectionEventKind::OtherUnit:
            printTo(err,
                    "tarnovel-cli: %s asks for unit %d; this slave answers unit %d (--unit), and leaves it "
                    "unanswered\n",
                    client.c_str(), event.unit, options.setup.unit);
            break;
        case sim::ConnectionEventKind::Connected:
        case sim::ConnectionEventKind::Closed:
            if (options.serving.logRequests) {
                printTo(err, "tarnovel-cli: %s %s\n", client.c_str(),
                        event.kind == sim::ConnectionEventKind::Connected ? "connected" : "closed");
            }
            break;
        }
    }
}

// The --set arguments into the slave; false after a usage error on `err`.
bool setArguments(const ServeOptions &options, sim::SimSlave &slave, KnownTags &known, std::FILE *err) {
    for (const std::string &argument : options.sets) {
        auto tag = tagOfSet(argument, options.type, options.setup.address);
        if (const auto *reason = std::get_if<std::string>(&tag)) {
            printTo(err, "tarnovel-cli: %s\n", reason->c_str());
            return false;
        }
        const auto &made = std::get<sim::SimTag>(tag);
        if (!slave.set(made)) {
            printTo(err, "tarnovel-cli: --set %s: %s\n", printable(argument).c_str(),
                    notServedText(made, options.setup).c_str());
            return false;
        }
        remember(known, made);
    }
    return true;
}

// The table's rows into the slave; rows that cannot be set are said with
// their line and skipped. Gives 0, or the exit status of a table that
// cannot be read or used.
int setTable(const ServeOptions &options, sim::SimSlave &slave, KnownTags &known, std::FILE *err) {
    const bool workbook = tag_table::looksLikeWorkbook(options.table);
    const std::string file = printable(options.table);
    if (workbook && (options.tableOptions.delimiter || !options.tableOptions.encoding.empty())) {
        printTo(err, "tarnovel-cli: %s is an Excel workbook: --delimiter and --encoding are for CSV tables\n",
                file.c_str());
        return kUsageError;
    }
    if (!workbook && !options.sheet.empty()) {
        printTo(err, "tarnovel-cli: %s is a CSV table, not an Excel workbook: it has no sheets for --sheet\n",
                file.c_str());
        return kUsageError;
    }
    const TableValues table = readTableValues(options.table, options.sheet, options.tableOptions);
    if (table.openError != 0) {
        return ioFailure(err, ("cannot open " + file).c_str(), table.openError);
    }
    if (table.workbook && table.read.fault != tag_table::XlsxFault::None) {
        printTo(err, "tarnovel-cli: %s\n",
                workbookFaultText(table.read, options.table, options.sheet,
                                  tag_table::listXlsxSheets(options.table).names)
                    .c_str());
        return table.read.fault == tag_table::XlsxFault::UnknownSheet ? kUsageError : kIoFailure;
    }
    if (table.readError != 0) {
        return ioFailure(err, "cannot read the tag table", table.readError);
    }
    if (table.headerFault) {
        printTo(err, "tarnovel-cli: %s\n", tableFaultText(*table.headerFault).c_str());
        return kUsageError;
    }
    if (!table.hasValues) {
        printTo(err, "tarnovel-cli: the tag table has no column of values: give it with --value-column "
                     "(a column headed 数值, 值, 初始值 or Value is taken without)\n");
        return kUsageError;
    }
    if (!table.emptySheets.empty()) {
        printTo(err, "tarnovel-cli: %s\n", emptySheetsText(table.emptySheets, table.read.sheet).c_str());
    }
    const char *where = table.workbook ? "row" : "line";
    std::size_t set = 0;
    std::size_t refused = 0;
    for (const TableValue &row : table.rows) {
        std::string reason;
        const std::string address = printable(tag_table::utf8Head(row.address, 40));
        if (row.fault != tag_table::RowFault::None) {
            reason = EnglishWording().rowFault(row.fault, row.quoteLine, row.typeCell,
                                               options.tableOptions.column);
        } else if (row.value.empty()) {
            // Nothing to set: served as 0, and a write there still shows as its type.
            auto tag = tagWithValue(row.address, row.type, "0", options.setup.address);
            if (const auto *made = std::get_if<sim::SimTag>(&tag);
                made != nullptr && !slave.reachable(*made)) {
                remember(known, *made);
            }
            continue;
        } else {
            auto tag = tagWithValue(row.address, row.type, row.value, options.setup.address);
            if (auto *reasonText = std::get_if<std::string>(&tag)) {
                reason = std::move(*reasonText);
            } else if (!slave.set(std::get<sim::SimTag>(tag))) {
                reason = notServedText(std::get<sim::SimTag>(tag), options.setup);
            } else {
                remember(known, std::get<sim::SimTag>(tag));
                ++set;
                continue;
            }
        }
        ++refused;
        printTo(err, "tarnovel-cli: %s %zu of the tag table, %s: %s\n", where, row.row, address.c_str(),
                reason.c_str());
    }
    printTo(err, "tarnovel-cli: %zu %s of the tag table set%s\n", set, set == 1 ? "value" : "values",
            refused == 0 ? "" : ("; " + std::to_string(refused) + " could not be").c_str());
    return 0;
}

std::string linkText(const plc::LinkSettings &link, const std::string &listening) {
    std::string text = "listening on " + printable(listening);
    if (const auto *rtu = std::get_if<plc::RtuTarget>(&link.target)) {
        text += " (Modbus RTU, " + std::to_string(rtu->baud) + " baud, " + std::to_string(rtu->dataBits) +
                rtu->parity + std::to_string(rtu->stopBits);
    } else {
        text += " (Modbus TCP";
    }
    return text + (link.unit == 0 ? ", every unit)" : ", unit " + std::to_string(link.unit) + ")");
}

} // namespace

std::variant<sim::SimTag, std::string> tagOfSet(std::string_view argument, std::optional<DataType> type,
                                                const ModbusSettings &settings) {
    const std::string shown = "--set " + printable(tag_table::utf8Head(argument, 80));
    const auto equals = argument.find('=');
    const std::string_view address = trimBlanks(argument.substr(0, equals));
    if (equals == std::string_view::npos || address.empty()) {
        return shown + ": give ADDRESS=VALUE, as VW100=5, VD204=12.5:REAL or VW100=ramp(0,100,10s)";
    }
    std::string_view value = trimBlanks(argument.substr(equals + 1));
    // No value or generator holds a colon: after one comes the type.
    if (const auto colon = value.rfind(':'); colon != std::string_view::npos) {
        const std::string_view named = trimBlanks(value.substr(colon + 1));
        type = parseDataType(named);
        if (!type) {
            return shown + ": " + unknownTypeText(named);
        }
        value = trimBlanks(value.substr(0, colon));
    }
    auto tag = tagWithValue(address, type, value, settings);
    if (auto *reason = std::get_if<std::string>(&tag)) {
        return shown + ": " + *reason;
    }
    return tag;
}

int runServe(const ServeOptions &options, std::FILE *out, std::FILE *err) {
    sim::SimSlave slave(options.setup);
    KnownTags known;
    if (!setArguments(options, slave, known, err)) {
        return kUsageError;
    }
    if (!options.table.empty()) {
        if (const int status = setTable(options, slave, known, err); status != 0) {
            return status;
        }
    }
    sim::SimServer server(slave, options.serving);
    const auto *tcp = std::get_if<plc::TcpTarget>(&options.link.target);
    const auto started = tcp != nullptr ? server.startTcp(*tcp)
                                        : server.startRtu(std::get<plc::RtuTarget>(options.link.target));
    if (const auto *error = std::get_if<sim::ServeError>(&started)) {
        const std::string where =
            tcp != nullptr ? (tcp->host.find(':') != std::string::npos ? "[" + tcp->host + "]" : tcp->host) +
                                 ":" + tcp->port
                           : std::get<plc::RtuTarget>(options.link.target).device;
        printTo(err, "tarnovel-cli: %s\n", serveErrorText(*error, where).c_str());
        return kIoFailure;
    }
    if (tcp != nullptr && (tcp->host == "0.0.0.0" || tcp->host == "::")) {
        printTo(err, "tarnovel-cli: listening on every interface: any machine that reaches this one can read "
                     "and write the simulator\n");
    }
    printTo(err, "tarnovel-cli: %s; Ctrl+C stops\n",
            linkText(options.link, std::get<std::string>(started)).c_str());
    plc::CancelToken stop;
    const StopSignals signals(stop);
    EventRows rows(out, known, options.setup.address);
    // A look every 50 ms: rows come out promptly, and a stop is seen soon.
    const auto drain = [&] {
        sayConnections(server.takeConnectionEvents(), options, err);
        rows.write(options.serving.logRequests ? slave.takeRequests() : std::vector<sim::ServedRequest>(),
                   slave.takeWrites());
    };
    while (!stop.cancelled() && !rows.failed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        drain();
    }
    server.stop();
    drain();
    const std::uint64_t served = server.stats().requests;
    // Every Nth request is dropped, counted across the connections.
    const std::uint64_t unanswered =
        options.serving.dropEvery > 0 ? served / static_cast<std::uint64_t>(options.serving.dropEvery) : 0;
    printTo(err, "tarnovel-cli: stopped; served %" PRIu64 " %s%s\n", served,
            served == 1 ? "request" : "requests",
            unanswered > 0 ? (", " + std::to_string(unanswered) + " of them dropped (--drop-every)").c_str()
                           : "");
    // Kept only so many between two looks: say what the output lacks.
    const sim::SimSlave::Dropped dropped = slave.dropped();
    if (dropped.writes + (options.serving.logRequests ? dropped.requests : 0) > 0) {
        printTo(
            err,
            "tarnovel-cli: masters sent faster than rows could be written: %" PRIu64 " writes%s left out\n",
            dropped.writes,
            options.serving.logRequests ? (" and " + std::to_string(dropped.requests) + " requests").c_str()
                                        : "");
    }
    if (rows.failed()) {
        return ioFailure(err, "cannot write the output", rows.error());
    }
    return kAllConverted;
}

} // namespace tarnovel::cli
