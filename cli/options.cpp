// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"

#include "cli/native_io.h"
#include "cli/serve_command.h"
#include "cli/texts.h"
#include "conversion/number_text.h"
#include "live_read/read_columns.h"
#include "plc_link/link_options.h"
#include "tag_table/printable.h"
#include "tag_table/saved_file.h"
#include "tag_table/table_columns.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace tarnovel::cli {

using tag_table::printable;
namespace {

constexpr const char *kDescription =
    "Converts Siemens S7-200 and S7-200 SMART PLC addresses to Modbus references and protocol\n"
    "addresses, and back. Give each ADDRESS as a PLC address (I12.3, Q1.5, IB12, QB0, AIW4, V100.0,\n"
    "VB100, VW100, VD100), a 5- or 6-digit reference (40051, 400051, 40051.08 or 40051:8 for a\n"
    "bit), a prefixed reference (4x51, 0x0014), or a 0-based protocol address with its table\n"
    "(coil 13, di 99, ir 2, hr 50, hr:0x32). Without an ADDRESS, one address is read from each\n"
    "line of standard input.";

// One line per output column, as --help and the manual give them.
constexpr const char *kColumnsHelp =
    "Output columns:\n"
    "  input       the address as given\n"
    "  plc         the PLC address: I12.3, VW100\n"
    "  table       coil, discrete input, input register or holding register\n"
    "  reference   the 5-digit reference, with a V bit's .bb: 40051.08 (empty past x9999)\n"
    "  reference6  the 6-digit reference: 400051\n"
    "  offset      the 0-based protocol address a master sends\n"
    "  offset_hex  the same in hexadecimal: 0x0032\n"
    "  count       bits or registers it spans: 2 for a VD, 8 for IB and QB\n"
    "  bit         a V bit's bit within its register, 0 to 15\n"
    "  byte        high or low: which byte of the register holds a V bit or VB\n"
    "  read_fc     the function code that reads it\n"
    "  write_fc    the function codes that write one and several (empty: read-only)\n"
    "  warning     what the slave library or a master cannot reach\n"
    "  error       why there is no result\n"
    "At a terminal, text shows input, plc, reference, offset, warning and error; written to a\n"
    "file or a pipe, and in the other formats, every column. --columns chooses others.\n";

constexpr const char *kFooter =
    "Examples:\n"
    "  tarnovel-cli VW100 V100.0 I12.3\n"
    "  tarnovel-cli --start VB100 40051 hr:50\n"
    "  tarnovel-cli --count 8 --format csv Q1.5\n"
    "  tarnovel-cli --csv tags.csv --column Address > tags-modbus.csv\n"
    "  tarnovel-cli --csv tags.xlsx --column Address --output tags-modbus.xlsx\n"
    "  tarnovel-cli read --tcp 192.168.2.1 VW100      (see tarnovel-cli read --help)\n"
    "  tarnovel-cli serve --tcp 1502 --set VW100=5    (see tarnovel-cli serve --help)\n"
    "\n"
    "Exit status: 0 when every address converts, 1 when any row holds an error, 2 for a usage\n"
    "error (then nothing is written to standard output), 3 when the input cannot be read or\n"
    "the output written.\n";

constexpr const char *kReadDescription =
    "Reads PLC addresses from a live PLC over Modbus TCP or RTU.\n"
    "Read-only: it sends only the function codes 01 to 04. It takes the addresses as arguments,\n"
    "one a line on standard input, or from a tag table's column. Each is read as its type\n"
    "(VD100:REAL, --type, --type-column) or its area's own: bits BOOL, VB, IB and QB BYTE, VW and\n"
    "AIW INT; a VD without a type shows DINT and REAL (high word first). The requests are those\n"
    "that cost least time on the line.";

constexpr const char *kReadFooter =
    "Output columns: those of tarnovel-cli --help, then\n"
    "  type        the type read: BOOL, BYTE, WORD, INT, DWORD, DINT or REAL\n"
    "  value       the value: 1, 200, -2, 100.5; a VD without a type DINT 1, REAL 1e-45\n"
    "              (JSON: a number or true/false, a VD without a type \"dint\" and \"real\")\n"
    "  raw         the bits or registers as read, in hexadecimal: 0xFFFE\n"
    "  time        when its reply came, local ISO 8601 time: 2026-12-13T10:58:01.123+01:00;\n"
    "              with --time excel 2026-12-13 10:58:01.123, a date-time to Excel, and the\n"
    "              header names the offset: time (UTC+01:00)\n"
    "Text shows time (when polling), input, plc, reference, type, value and error; the other\n"
    "formats every column but time, then time first when polling.\n"
    "\n"
    "Examples:\n"
    "  tarnovel-cli read --tcp 192.168.2.1 VW100 VD104:REAL V100.0 I0.0\n"
    "  tarnovel-cli read --rtu /dev/ttyUSB0 --baud 19200 --unit 2 --start VB100 40051\n"
    "  tarnovel-cli read --tcp 192.168.2.1 --csv tags.csv --column Address --interval 1\n"
    "\n"
    "Exit status: 0 when every address was read, 1 when any could not be, 2 for a usage error,\n"
    "3 when the output cannot be written.\n";

constexpr const char *kServeDescription =
    "Serves a simulated PLC over Modbus TCP or RTU, to test an HMI before the PLC arrives.\n"
    "A Modbus slave laid out as the family's slave library lays out its memory, with its limits\n"
    "and exceptions: V memory is big-endian from --start, so VD204:REAL is 40103-40104, high\n"
    "word first. It listens on 127.0.0.1 unless a host is given; every interface takes --tcp\n"
    "0.0.0.0:PORT. The address listened on goes to standard error at start (with port 0, the\n"
    "one the system chose).";

constexpr const char *kServeFooter =
    "Values: --set ADDRESS=VALUE[:TYPE], with the type after the value or the address, else\n"
    "--type or the area's own (a VD without one is DINT); a generator may stand for the value:\n"
    "  ramp(lo,hi,period)  lo to hi over the period, then again from lo\n"
    "  sine(lo,hi,period)  between lo and hi, from the middle\n"
    "  toggle(period)      0, then 1, each for half the period\n"
    "  count(step,period)  0, then up by step each period\n"
    "Periods take ms, s or min. A write from a master stops the generator where it writes.\n"
    "\n"
    "Output: a CSV row on standard output for each write received, with --log for each\n"
    "request too, after a header row:\n"
    "  time        when it came, local ISO 8601 time\n"
    "  client      the master's address and port, or the serial device\n"
    "  function    the function code: 01 to 06, 15 or 16\n"
    "  reference   the first reference it reaches: 40103\n"
    "  plc         the PLC address there: VD204\n"
    "  count       bits or registers\n"
    "  value       what was written: as its type where a --set or --table tag begins,\n"
    "              else bits as 0 and 1, registers in hexadecimal: 0x0064\n"
    "  answer      written, answered, dropped, or the exception: exception 02 (illegal data\n"
    "              address)\n"
    "\n"
    "Examples:\n"
    "  tarnovel-cli serve --tcp 1502 --set VW100=ramp(0,100,10s) --set VD204=12.5:REAL\n"
    "  tarnovel-cli serve --tcp 1502 --table tags.xlsx --column 地址 --value-column 数值\n"
    "  tarnovel-cli serve --rtu /dev/ttyUSB0 --baud 19200 --unit 2 --set V100.0=toggle(1s)\n"
    "  tarnovel-cli serve --tcp 0.0.0.0:502 --log --delay 50 --drop-every 10\n"
    "\n"
    "Exit status: 0 after Ctrl+C or SIGTERM, 2 for a usage error (a --set or a table that cannot\n"
    "be used among them), 3 when it cannot listen, open the device or the table, or write the\n"
    "output.\n";

// Option types in words: "--count N" and its range in the description,
// not CLI11's "N:UINT in [1 - 1000000]=1" or its "Needs:" lists.
class HelpFormatter final : public CLI::Formatter {
  public:
    std::string make_option_opts(const CLI::Option *option) const override {
        if (!option->get_option_text().empty()) {
            return " " + option->get_option_text();
        }
        return option->get_expected_max() > 1 ? " ..." : "";
    }

    // A subcommand in the list: the first line of its description.
    std::string make_subcommand(const CLI::App *sub) const override {
        const std::string &description = sub->get_description();
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true),
                                 description.substr(0, description.find('\n')), column_width_);
        return out.str();
    }
};

// The rates in lines that fit beside the option names.
std::string baudRatesText() {
    std::string text;
    std::size_t lineStart = 0;
    for (const int rate : plc::kBaudRates) {
        const std::string next = std::to_string(rate);
        if (!text.empty()) {
            text += text.size() - lineStart + next.size() + 2 > 54 ? ",\n" : ", ";
            lineStart = text.back() == '\n' ? text.size() : lineStart;
        }
        text += next;
    }
    return text;
}

// The family and where its holding registers lie.
void addHoldAreaOptions(CLI::App &app, CommonOptions &common) {
    app.add_option("--start", common.start,
                   "Where holding register 40001 begins: a V byte for\nthe S7-200s (100, VB100 or &VB100, "
                   "default 0);\nMB_HOLD_REG's first word for the S7-1200/1500\n(DB10.DBW0, MW100 or "
                   "P#DB10.DBX0.0 WORD 100)")
        ->option_text("AREA");
    app.add_option("--family", common.family,
                   "CPU family: smart, s7-200, s7-1200 or s7-1500\n(default smart)")
        ->option_text("FAMILY")
        ->check(CLI::IsMember({"smart", "s7-200", "s7-1200", "s7-1500"}, CLI::ignore_case));
    app.add_option("--hold-offset", common.holdOffset,
                   "MB_SERVER's HR_Start_Offset: register 40001 + N is\nMB_HOLD_REG's first word "
                   "(S7-1200/1500)")
        ->option_text("N")
        ->check(CLI::Range(0, 65535));
}

// The type of every address without one of its own.
void addTypeOption(CLI::App &app, CommonOptions &common) {
    app.add_option(
           "--type", common.type,
           "Data type of every address without a :TYPE suffix:\nBOOL, BYTE, WORD, INT, DWORD, DINT or REAL "
           "(also\nBoolean, Char, Short, Long, Float, UInt, UDInt);\nLREAL (S7-1200/1500), LINT, ULINT, "
           "LWORD "
           "(S7-1500);\na 32-bit type makes a holding register's reference\na VD (MD, DBD)")
        ->option_text("TYPE")
        ->check([](const std::string &text) {
            return parseDataType(text) ? std::string() : std::string("--type: " + unknownTypeText(text));
        });
}

void addCommonOptions(CLI::App &app, CommonOptions &common, bool jsonLines = false) {
    addHoldAreaOptions(app, common);
    app.add_option("--hold-words", common.holdWords,
                   "The holding area's length in words (MaxHold, or\nMB_HOLD_REG's), for the warning past "
                   "its end")
        ->option_text("N")
        ->check(CLI::Range(1, 65535));
    addTypeOption(app, common);
    const std::vector<std::string> formats = jsonLines
                                                 ? std::vector<std::string>{"text", "csv", "json", "jsonl"}
                                                 : std::vector<std::string>{"text", "csv", "json"};
    app.add_option("--format", common.format,
                   jsonLines
                       ? "Output: text (the default), csv (RFC 4180), json,\nor jsonl (an object a line)"
                       : "Output: text (aligned, the default), csv (RFC 4180)\nor json")
        ->option_text("FORMAT")
        ->check(CLI::IsMember(formats, CLI::ignore_case));
    app.add_option("--columns", common.columns, "The output columns, in order: names from the list\nbelow")
        ->option_text("A,B,...");
}

// `workbooks`: the command reads Excel workbooks too. `file`: the option
// that names the table, when it is not --csv.
CLI::Option *addTableOptions(CLI::App &app, TableOptionsText &table, bool workbooks = false,
                             CLI::Option *fileOption = nullptr);

// A serial line's framing, as `read` and `serve` both take it.
void addLineOptions(CLI::App &command, LinkOptionsText &link) {
    command.add_option("--baud", link.baud, "RTU baud rate (default 9600), one of\n" + baudRatesText())
        ->option_text("RATE")
        ->check(CLI::IsMember(std::vector<int>(plc::kBaudRates.begin(), plc::kBaudRates.end())));
    command.add_option("--parity", link.parity, "RTU parity: N, E or O (default E)")
        ->option_text("N|E|O")
        ->check(CLI::IsMember({"N", "E", "O"}, CLI::ignore_case));
    command.add_option("--data-bits", link.dataBits, "RTU data bits: 7 or 8 (default 8)")
        ->option_text("7|8")
        ->check(CLI::IsMember({7, 8}));
    command.add_option("--stop-bits", link.stopBits, "RTU stop bits: 1 or 2 (default 1)")
        ->option_text("1|2")
        ->check(CLI::IsMember({1, 2}));
}

void defineReadCommand(CLI::App &app, Options &options) {
    auto &read = options.read;
    CLI::App *command = app.add_subcommand("read", "Read PLC addresses from a live PLC (read-only)");
    options.readCommand = command;
    command->description(kReadDescription);
    command->footer(kReadFooter);
    command->add_option(
        "ADDRESS", read.addresses,
        "PLC addresses or references to read, each with an\noptional :TYPE; none: standard input");
    auto *tcp =
        command->add_option("--tcp", read.link.tcp, "Modbus TCP: the PLC's host, and port (default 502)")
            ->option_text("HOST[:PORT]");
    auto *rtu =
        command->add_option("--rtu", read.link.rtu, "Modbus RTU: the serial device, as /dev/ttyUSB0 or COM3")
            ->option_text("DEVICE");
    tcp->excludes(rtu);
    addLineOptions(*command, read.link);
    command->add_option("--unit", read.link.unit, "Unit (slave) identifier (0 to 247, default 1)")
        ->option_text("N")
        ->check(CLI::Range(0, plc::kHighestUnit));
    command
        ->add_option("--timeout", read.link.timeoutMs,
                     "Longest wait for a connection, or for a request's\nwhole reply, in ms (1 to 600000, "
                     "default 1000)")
        ->option_text("MS")
        ->check(CLI::Range(1, plc::kLongestTimeoutMs));
    auto *interval =
        command
            ->add_option("--interval", read.interval,
                         "Poll: read every address again every SECONDS\n(0.1 and up), with a time "
                         "column")
            ->option_text("SECONDS")
            ->check(CLI::Validator(
                [](std::string &text) -> std::string {
                    char *end = nullptr;
                    const double seconds = std::strtod(text.c_str(), &end);
                    if (end != text.c_str() && *end == '\0' && seconds >= 0.1 && seconds <= 86400) {
                        return {};
                    }
                    return "from 0.1 to 86400 seconds (a tenth of a second to a day), not " + text;
                },
                ""));
    command->add_option("--repeat", read.repeat, "Rounds to poll (default: until Ctrl+C or SIGTERM)")
        ->option_text("N")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1000000000}))
        ->needs(interval);
    command
        ->add_option("--time", read.time,
                     "How times are written: iso (default), or excel\nfor a date-time Excel reads, its "
                     "offset from UTC\nin the CSV header")
        ->option_text("iso|excel")
        ->check(CLI::IsMember({"iso", "excel"}, CLI::ignore_case));
    command->add_flag(
        "--stats", read.stats,
        "Print one round's requests, bytes on the line and\nmodelled line time to standard error, and at the "
        "end\nthe stray bytes dropped before requests");
    addCommonOptions(*command, read.common, true);
    addTableOptions(*command, read.table);
}

void defineServeCommand(CLI::App &app, Options &options) {
    auto &serve = options.serve;
    CLI::App *command =
        app.add_subcommand("serve", "Serve a simulated PLC: a Modbus slave laid out as the PLC");
    options.serveCommand = command;
    command->description(kServeDescription);
    command->footer(kServeFooter);
    auto *tcp = command
                    ->add_option("--tcp", serve.link.tcp,
                                 "Modbus TCP: the port to listen on, on 127.0.0.1;\nwith a host, on that "
                                 "address: 0.0.0.0:502 on\nevery interface; port 0: the system chooses")
                    ->option_text("[HOST:]PORT");
    auto *rtu = command
                    ->add_option("--rtu", serve.link.rtu,
                                 "Modbus RTU: the serial device, as /dev/ttyUSB0,\nCOM3, or a "
                                 "pseudo-terminal")
                    ->option_text("DEVICE");
    tcp->excludes(rtu);
    addLineOptions(*command, serve.link);
    command
        ->add_option("--unit", serve.link.unit,
                     "The unit (slave) identifier answered: 1 to 247,\nor 0 for every one "
                     "(default 1); over TCP 255 is\nanswered too, as by a server addressed by its IP")
        ->option_text("N")
        ->check(CLI::Range(0, plc::kHighestUnit));
    addHoldAreaOptions(*command, serve.common);
    addTypeOption(*command, serve.common);
    command
        ->add_option("--max-iq", serve.maxIq,
                     "MaxIQ: the I and Q bits served from I0.0 and Q0.0\n(default: "
                     "the family's all)")
        ->option_text("N")
        ->check(CLI::Range(0U, 1000000U));
    command
        ->add_option("--max-ai", serve.maxAi,
                     "MaxAI: the input registers served from AIW0 (IW0)\n(default: "
                     "the family's all)")
        ->option_text("N")
        ->check(CLI::Range(0U, 1000000U));
    command
        ->add_option(
            "--max-hold", serve.maxHold,
            "MaxHold: the holding registers served from 40001\n"
            "(default: the V memory of the family's largest CPU\nfrom --start, or MB_HOLD_REG's length)")
        ->option_text("N")
        ->check(CLI::Range(0U, 1000000U));
    command
        ->add_option("--set", serve.sets,
                     "A value at an address, as VD204=12.5:REAL, or a\ngenerator: VW100=ramp(0,100,10s), "
                     "V100.0=toggle(1s);\nmay be given again")
        ->option_text("ADDRESS=VALUE[:TYPE]");
    auto *table = command
                      ->add_option("--table", serve.tableFile,
                                   "Serve a tag table, CSV or an Excel workbook\n(.xlsx): each row's address "
                                   "(--column), type\nand value or generator (--value-column)")
                      ->option_text("FILE")
                      ->check([](const std::string &file) {
                          return file.empty() ? std::string("needs a file name") : std::string();
                      });
    addTableOptions(*command, serve.table, true, table);
    command
        ->add_option("--value-column", serve.valueColumn,
                     "The tag table's column of values, as --set takes\nthem (default: a column headed "
                     "数值, 值, 初始值\nor Value)")
        ->option_text("NAME|N")
        ->needs(table);
    command
        ->add_option("--sheet", serve.sheet,
                     "The workbook's sheet that holds the tag table\n(default: its "
                     "first)")
        ->option_text("NAME")
        ->needs(table);
    command->add_option("--delay", serve.delayMs, "Wait MS before each reply (0 to 60000, default 0)")
        ->option_text("MS")
        ->check(CLI::Range(0, 60000));
    command
        ->add_option("--drop-every", serve.dropEvery,
                     "Leave every Nth request unanswered, to test the\nHMI's timeout (default 0: none)")
        ->option_text("N")
        ->check(CLI::Range(0, 1000000));
    command
        ->add_option("--max-connections", serve.maxConnections,
                     "TCP clients at once; past them a new one is\nclosed, with a line on standard error "
                     "(1 to\n1000, default 16)")
        ->option_text("N")
        ->check(CLI::Range(1, 1000));
    command->add_flag("--log", serve.log, "A row for every request too, with its answer");
}

// The family with its holding area, or why they do not go together.
std::optional<ModbusSettings> settingsOf(const CommonOptions &common, std::FILE *err) {
    ModbusSettings settings;
    settings.family = familyNamed(common.family).value_or(CpuFamily::Smart);
    const bool tia = isTia(settings.family);
    if (!tia && common.holdOffset != 0) {
        printTo(err, "tarnovel-cli: --hold-offset is MB_SERVER's HR_Start_Offset: give it with --family "
                     "s7-1200 or s7-1500\n");
        return std::nullopt;
    }
    settings.holdOffset = common.holdOffset;
    if (!common.start.empty() || !tia) {
        const auto area = parseHoldArea(common.start.empty() ? "0" : common.start, settings.family);
        if (const auto *failure = failureOf(area)) {
            printTo(err, "tarnovel-cli: %s\n", startFailureText(*failure, tia).c_str());
            return std::nullopt;
        }
        settings = withHoldArea(settings, std::get<HoldArea>(area));
    }
    if (common.holdWords != 0) {
        settings.holdWords = common.holdWords;
    }
    return settings;
}

std::optional<DataType> typeOf(const CommonOptions &common) {
    return common.type.empty() ? std::nullopt : parseDataType(common.type);
}

OutputFormat formatOf(const CommonOptions &common) {
    const std::string format = lowerAscii(common.format);
    return format == "csv"     ? OutputFormat::Csv
           : format == "json"  ? OutputFormat::Json
           : format == "jsonl" ? OutputFormat::JsonLines
                               : OutputFormat::Text;
}

// A tag table as asked for, open; or the exit status, with the reason on `err`.
struct OpenTable {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file{nullptr, &std::fclose};
    tag_table::TagTableOptions options;
    int status = 0; // kUsageError for options that do not fit, kIoFailure for a file that will not open
};

OpenTable openTable(const TableOptionsText &given, const CommonOptions &common, std::FILE *err) {
    OpenTable table;
    table.options.column = given.column;
    table.options.typeColumn = given.typeColumn;
    table.options.type = typeOf(common);
    table.options.header = !given.noHeader;
    table.options.encoding = lowerAscii(given.encoding);
    if (const std::string delimiter = lowerAscii(given.delimiter); !delimiter.empty()) {
        table.options.delimiter = delimiter == "tab" ? '\t' : delimiter[0];
    }
    // Without a header line, only a number names a column.
    const char *number = tag_table::columnNumber(given.column) == 0
                             ? "--column as a column number, as --column 2"
                         : !given.typeColumn.empty() && tag_table::columnNumber(given.typeColumn) == 0
                             ? "--type-column as a column number, as --type-column 3"
                             : nullptr;
    if (given.noHeader && number != nullptr) {
        printTo(err, "tarnovel-cli: --no-header needs %s\n", number);
        table.status = kUsageError;
        return table;
    }
    table.file.reset(tag_table::openFile(given.csvFile, "rb"));
    if (!table.file) {
        printTo(err, "tarnovel-cli: cannot open %s: %s\n", printable(given.csvFile).c_str(),
                std::strerror(errno));
        table.status = kIoFailure;
    }
    return table;
}

CLI::Option *addTableOptions(CLI::App &app, TableOptionsText &table, bool workbooks,
                             CLI::Option *fileOption) {
    auto *csv =
        fileOption != nullptr
            ? fileOption
            : app.add_option("--csv", table.csvFile,
                             workbooks
                                 ? "Read a tag table, CSV or an Excel workbook (.xlsx),\nand write it back "
                                   "with the result columns\nappended (with --column)"
                                 : "Read a CSV tag table and write it back with the\nresult columns appended "
                                   "(with --column)")
                  ->option_text("FILE")
                  ->check([](const std::string &file) {
                      return file.empty() ? std::string("needs a file name") : std::string();
                  });
    auto *column = app.add_option("--column", table.column,
                                  "The tag table's column that holds the addresses:\nits header in any case, "
                                  "or its number from 1")
                       ->option_text("NAME|N");
    auto *delimiter =
        app.add_option("--delimiter", table.delimiter,
                       "The tag table's delimiter: , or ; or tab\n(default: found in its header line)")
            ->option_text("CHAR")
            ->check([](const std::string &text) {
                const std::string lower = lowerAscii(text);
                return lower == "," || lower == ";" || lower == "tab"
                           ? std::string()
                           : std::string("give a comma (,), a semicolon (;) or tab");
            });
    auto *encoding =
        app.add_option("--encoding", table.encoding,
                       "The tag table's encoding: utf-8, gbk or gb18030\n(default: UTF-8, or GBK "
                       "where its first 64 KiB\nare not)")
            ->option_text("NAME")
            ->check(CLI::IsMember({"utf-8", "gbk", "gb18030"}, CLI::ignore_case));
    auto *typeColumn =
        app.add_option(
               "--type-column", table.typeColumn,
               "The tag table's column of data types, as --type\ntakes them; a blank cell "
               "takes --type (default:\na column headed Type, Data Type, DataType, 类型\nor 数据类型)")
            ->option_text("NAME|N");
    auto *noHeader = app.add_flag("--no-header", table.noHeader,
                                  "The tag table has no header line; --column is\nthen a column number");
    csv->needs(column);
    column->needs(csv);
    delimiter->needs(csv);
    encoding->needs(csv);
    noHeader->needs(csv);
    typeColumn->needs(csv);
    return column;
}

// The columns --columns names among the first `known` (see parseColumns):
// none when it is not given, empty with the usage error on `err`.
std::optional<std::vector<std::size_t>> chosenColumns(const std::string &given, std::size_t known,
                                                      std::FILE *err) {
    if (given.empty()) {
        return std::vector<std::size_t>();
    }
    const auto columns = live::parseColumns(given, known);
    if (!columns) {
        std::string names;
        for (std::size_t column = 0; column < known; ++column) {
            names += (column == 0 ? "" : ", ") + std::string(live::readColumnName(column));
        }
        printTo(err, "tarnovel-cli: --columns takes names from %s, each once\n", names.c_str());
    }
    return columns;
}

// The link options given, with the values CLI11 took; an empty --tcp or
// --rtu names no link.
std::vector<plc::GivenOption> givenLinkOptions(const LinkOptionsText &read) {
    std::vector<plc::GivenOption> given;
    for (const std::string &name : read.linkOptionsGiven) {
        std::string value = name == "--tcp"         ? read.tcp
                            : name == "--rtu"       ? read.rtu
                            : name == "--baud"      ? std::to_string(read.baud)
                            : name == "--parity"    ? read.parity
                            : name == "--data-bits" ? std::to_string(read.dataBits)
                            : name == "--stop-bits" ? std::to_string(read.stopBits)
                            : name == "--unit"      ? std::to_string(read.unit)
                                                    : std::to_string(read.timeoutMs);
        if (!value.empty()) {
            given.push_back({name, std::move(value)});
        }
    }
    return given;
}

int runReadCommand(const ReadOptionsText &read, std::FILE *in, std::FILE *out, std::FILE *err) {
    ReadOptions options;
    const auto settings = settingsOf(read.common, err);
    if (!settings) {
        return kUsageError;
    }
    options.settings = *settings;
    options.format = formatOf(read.common);
    options.addresses = read.addresses;
    options.type = typeOf(read.common);
    options.stats = read.stats;
    options.time = lowerAscii(read.time) == "excel" ? live::TimeStyle::Excel : live::TimeStyle::Iso;
    if (read.interval > 0) {
        options.interval = std::chrono::milliseconds(std::llround(read.interval * 1000));
    }
    if (read.repeat > 0) {
        options.repeat = read.repeat;
    }
    const auto columns = chosenColumns(read.common.columns, live::kAllReadColumns, err);
    if (!columns) {
        return kUsageError;
    }
    options.columns = *columns;
    if (options.interval && options.format == OutputFormat::Json) {
        printTo(err, "tarnovel-cli: a JSON array is whole only at its end: poll with --format jsonl\n");
        return kUsageError;
    }
    const std::vector<plc::GivenOption> given = givenLinkOptions(read.link);
    const plc::LinkOptions link = plc::parseLinkOptions(given);
    const bool badValue = link.failure == plc::LinkOptionsFailure::BadValue ||
                          link.failure == plc::LinkOptionsFailure::UnknownOption;
    if (link.failure == plc::LinkOptionsFailure::SerialWithTcp) {
        printTo(err, "tarnovel-cli: %s sets the serial line; it has no effect with --tcp\n",
                given[link.at].name.c_str());
        return kUsageError;
    }
    if (badValue && given[link.at].name == "--tcp") {
        printTo(err,
                "tarnovel-cli: --tcp takes HOST, HOST:PORT or [IPv6]:PORT, with a port from 1 to 65535\n");
        return kUsageError;
    }
    if (badValue) {
        // CLI11 has checked every other value: not met.
        printTo(err, "tarnovel-cli: %s does not take %s\n", given[link.at].name.c_str(),
                given[link.at].value.c_str());
        return kUsageError;
    }
    if (!link.link) {
        printTo(err, "tarnovel-cli: read needs either --tcp HOST[:PORT] or --rtu DEVICE\n");
        return kUsageError;
    }
    options.link = *link.link;
    if (read.table.csvFile.empty()) {
        return runRead(options, in, out, err);
    }
    if (!options.addresses.empty() || (!read.common.format.empty() && options.format != OutputFormat::Csv)) {
        printTo(err, "tarnovel-cli: read --csv writes the tag table back as CSV; it takes no ADDRESS "
                     "or --format other than csv\n");
        return kUsageError;
    }
    const auto table = openTable(read.table, read.common, err);
    if (table.status != 0) {
        return table.status;
    }
    options.table = table.file.get();
    options.tableOptions = table.options;
    return runRead(options, in, out, err);
}

int runServeCommand(const ServeOptionsText &serve, std::FILE *out, std::FILE *err) {
    ServeOptions options;
    const auto settings = settingsOf(serve.common, err);
    if (!settings) {
        return kUsageError;
    }
    const std::vector<plc::GivenOption> given = givenLinkOptions(serve.link);
    const plc::LinkOptions link = plc::parseLinkOptions(given, plc::LinkSide::Slave);
    if (link.failure == plc::LinkOptionsFailure::SerialWithTcp) {
        printTo(err, "tarnovel-cli: %s sets the serial line; it has no effect with --tcp\n",
                given[link.at].name.c_str());
        return kUsageError;
    }
    if (link.failure == plc::LinkOptionsFailure::BadValue && given[link.at].name == "--tcp") {
        printTo(err, "tarnovel-cli: serve --tcp takes PORT, HOST:PORT or [IPv6]:PORT, with a port from 0 to "
                     "65535: --tcp 1502 listens on 127.0.0.1:1502\n");
        return kUsageError;
    }
    if (link.failure == plc::LinkOptionsFailure::BadValue ||
        link.failure == plc::LinkOptionsFailure::UnknownOption) {
        printTo(err, "tarnovel-cli: %s does not take %s\n", given[link.at].name.c_str(),
                printable(given[link.at].value).c_str());
        return kUsageError;
    }
    if (!link.link) {
        printTo(err, "tarnovel-cli: serve needs either --tcp [HOST:]PORT or --rtu DEVICE\n");
        return kUsageError;
    }
    options.link = *link.link;
    // MB_HOLD_REG's length, when its pointer gives one, is what MB_SERVER serves.
    options.setup = sim::defaultSetup(*settings);
    options.setup.maxIq = serve.maxIqGiven ? serve.maxIq : options.setup.maxIq;
    options.setup.maxAi = serve.maxAiGiven ? serve.maxAi : options.setup.maxAi;
    if (serve.maxHoldGiven) {
        options.setup.maxHold = serve.maxHold;
        options.setup.address.holdWords = serve.maxHold;
    }
    options.setup.unit = options.link.unit;
    if (const auto failure = sim::checkSetup(options.setup)) {
        printTo(err, "tarnovel-cli: %s\n", setupFailureText(*failure, options.setup).c_str());
        return kUsageError;
    }
    options.serving.delay = std::chrono::milliseconds(serve.delayMs);
    options.serving.dropEvery = serve.dropEvery;
    options.serving.maxConnections = serve.maxConnections;
    options.serving.logRequests = serve.log;
    options.sets = serve.sets;
    options.type = typeOf(serve.common);
    if (!serve.tableFile.empty()) {
        options.table = serve.tableFile;
        options.sheet = serve.sheet;
        auto &table = options.tableOptions;
        table.type = typeOf(serve.common);
        table.column = serve.table.column;
        table.typeColumn = serve.table.typeColumn;
        table.valueColumn = serve.valueColumn;
        table.header = !serve.table.noHeader;
        table.encoding = lowerAscii(serve.table.encoding);
        if (const std::string delimiter = lowerAscii(serve.table.delimiter); !delimiter.empty()) {
            table.delimiter = delimiter == "tab" ? '\t' : delimiter[0];
        }
        const bool byNumber = tag_table::columnNumber(table.column) != 0 &&
                              (table.typeColumn.empty() || tag_table::columnNumber(table.typeColumn) != 0) &&
                              (table.valueColumn.empty() || tag_table::columnNumber(table.valueColumn) != 0);
        if (serve.table.noHeader && (!byNumber || table.valueColumn.empty())) {
            printTo(err, "tarnovel-cli: --no-header needs --column, --value-column and any --type-column as "
                         "column numbers, as --column 1 --value-column 3\n");
            return kUsageError;
        }
    } else if (serve.sets.empty()) {
        printTo(err, "tarnovel-cli: serving every address as 0: give values with --set or --table\n");
    }
    return runServe(options, out, err);
}

// Whether --output names a workbook rather than CSV.
bool isWorkbookName(const std::string &path) {
    return path.size() > 5 && lowerAscii(std::string_view(path).substr(path.size() - 5)) == ".xlsx";
}

// The converter, on standard input, the arguments or a tag table, written
// to `out`, or to the workbook `workbookOut` when it is not empty.
int runConverter(Options &options, std::FILE *in, std::FILE *out, std::FILE *err,
                 const std::string &workbookOut = {}) {
    auto &convert = options.convert;
    const auto settings = settingsOf(options.common, err);
    if (!settings) {
        return kUsageError;
    }
    convert.settings = *settings;
    convert.format = formatOf(options.common);
    convert.type = typeOf(options.common);
    const auto columns = chosenColumns(options.common.columns, kColumns.size(), err);
    if (!columns) {
        return kUsageError;
    }
    convert.columns = *columns;
    if (options.table.csvFile.empty()) {
        if (!workbookOut.empty()) {
            printTo(err, "tarnovel-cli: --output writes a workbook (.xlsx) only of a tag table (--csv)\n");
            return kUsageError;
        }
        return runConvert(convert, in, out, err);
    }
    if (!convert.addresses.empty() || convert.count != 1 ||
        (!options.common.format.empty() && convert.format != OutputFormat::Csv)) {
        printTo(err, "tarnovel-cli: --csv writes the tag table back as CSV; it takes no ADDRESS, --count "
                     "or --format other than csv\n");
        return kUsageError;
    }
    auto table = openTable(options.table, options.common, err);
    if (table.status != 0) {
        return table.status;
    }
    // A workbook is known by its content, whatever its name.
    const bool workbook = tag_table::looksLikeWorkbook(options.table.csvFile);
    const std::string file = printable(options.table.csvFile);
    if (workbook && (!options.table.delimiter.empty() || !options.table.encoding.empty())) {
        printTo(err, "tarnovel-cli: %s is an Excel workbook: --delimiter and --encoding are for CSV tables\n",
                file.c_str());
        return kUsageError;
    }
    // Named as a workbook, it is meant as one: read as CSV, it would be rows of noise.
    if (!workbook && lowerAscii(options.table.csvFile).ends_with(".xlsx")) {
        printTo(err,
                "tarnovel-cli: %s is no Excel workbook: it is not a zip archive, as every .xlsx file is\n",
                file.c_str());
        return kIoFailure;
    }
    if (!workbook && !options.sheet.empty()) {
        printTo(err, "tarnovel-cli: %s is a CSV table, not an Excel workbook: it has no sheets for --sheet\n",
                file.c_str());
        return kUsageError;
    }
    // Excel opens a .csv file by a double-click in the system's code page unless it has a BOM.
    const bool csvFile = workbookOut.empty() && lowerAscii(options.output).ends_with(".csv");
    const TableWriting writing{options.headers == "zh", options.newWorkbook, options.bom,
                               csvFile && !options.bom ? options.output : std::string()};
    if (options.bom && !workbookOut.empty()) {
        printTo(err, "tarnovel-cli: --bom is for CSV output; a workbook (.xlsx) needs none\n");
        return kUsageError;
    }
    if (workbook) {
        table.file.reset(); // the workbook reader opens it itself
        return convertCells(convert.settings, {options.table.csvFile, options.sheet, nullptr}, table.options,
                            convert.columns, writing, out, workbookOut, err);
    }
    if (!workbookOut.empty()) {
        return convertCells(convert.settings, {{}, {}, table.file.get()}, table.options, convert.columns,
                            writing, out, workbookOut, err);
    }
    return convertTable(convert.settings, table.file.get(), table.options, convert.columns, writing, out,
                        err);
}

} // namespace

void defineOptions(CLI::App &app, Options &options) {
    app.name("tarnovel-cli");
    app.description(kDescription);
    app.footer(std::string(kColumnsHelp) + "\n" + kFooter);
    app.set_version_flag("--version", std::string("tarnovel-cli ") + TARNOVEL_VERSION);
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(24);

    app.add_option("ADDRESS", options.convert.addresses, "Addresses to convert; none: standard input");
    addCommonOptions(app, options.common);
    app.add_option("--count", options.convert.count,
                   "Convert N consecutive addresses from each input\n(1 to 1000000, default 1)")
        ->option_text("N")
        ->check(CLI::Range(1U, 1000000U));
    addTableOptions(app, options.table, true);
    app.add_option("--sheet", options.sheet,
                   "The workbook's sheet that holds the tag table\n(default: its first)")
        ->option_text("NAME")
        ->needs(app.get_option("--csv"));
    app.add_option("--output", options.output,
                   "Write to FILE instead of standard output: CSV, or\nan Excel workbook when FILE ends in "
                   ".xlsx; an old\nFILE is replaced once the new one is whole. A\nworkbook's tag table goes "
                   "into a copy of its\nworkbook, every other sheet and format kept, the\nresults right of "
                   "its columns; FILE may be the\nworkbook itself. One with macros, encrypted or\nStrict "
                   "Open XML is refused")
        ->option_text("FILE");
    app.add_option("--headers", options.headers,
                   "The result columns' headings: en, the names below\n(default), or zh, the 点表 "
                   "window's")
        ->option_text("LANG")
        ->check(CLI::IsMember({"en", "zh"}))
        ->needs(app.get_option("--csv"));
    app.add_flag("--new-workbook", options.newWorkbook,
                 "With --output FILE.xlsx: a new workbook of the tag\nsheet alone, not a copy of the "
                 "input workbook")
        ->needs(app.get_option("--output"));
    app.add_flag("--bom", options.bom,
                 "A UTF-8 BOM in front of the CSV written, so that\nExcel on Chinese Windows opens its "
                 "Chinese text\nas it is, not garbled")
        ->needs(app.get_option("--csv"));
    defineReadCommand(app, options);
    defineServeCommand(app, options);
}

namespace {

// A subcommand given: false when the converter's options stand before it,
// where they would be silently lost; the link options given are noted in
// the order the link's parser takes them.
bool takeSubcommand(const CLI::App &command, LinkOptionsText &link, std::FILE *err) {
    for (const CLI::Option *given : command.get_parent()->get_options()) {
        if (given->count() > 0) {
            printTo(err, "tarnovel-cli: %s goes after %s: tarnovel-cli %s %s ...\n",
                    given->get_name().c_str(), command.get_name().c_str(), command.get_name().c_str(),
                    given->get_name().c_str());
            return false;
        }
    }
    for (const std::string_view name : plc::kLinkOptions) {
        const CLI::Option *option = command.get_option_no_throw(std::string(name));
        if (option != nullptr && option->count() > 0) {
            link.linkOptionsGiven.emplace_back(name);
        }
    }
    return true;
}

} // namespace

int runCommand(Options &options, std::FILE *in, std::FILE *out, std::FILE *err) {
    if (options.serveCommand != nullptr && options.serveCommand->parsed()) {
        if (!takeSubcommand(*options.serveCommand, options.serve.link, err)) {
            return kUsageError;
        }
        auto &serve = options.serve;
        serve.maxIqGiven = options.serveCommand->count("--max-iq") > 0;
        serve.maxAiGiven = options.serveCommand->count("--max-ai") > 0;
        serve.maxHoldGiven = options.serveCommand->count("--max-hold") > 0;
        return runServeCommand(serve, out, err);
    }
    if (options.readCommand != nullptr && options.readCommand->parsed()) {
        if (!takeSubcommand(*options.readCommand, options.read.link, err)) {
            return kUsageError;
        }
        return runReadCommand(options.read, in, out, err);
    }
    if (options.output.empty()) {
        return runConverter(options, in, out, err);
    }
    // A workbook kept whole may be saved over itself: the copy replaces it once whole.
    const bool keptWhole = isWorkbookName(options.output) && !options.newWorkbook &&
                           tag_table::looksLikeWorkbook(options.table.csvFile);
    if (!options.table.csvFile.empty() && !keptWhole &&
        tag_table::sameFile(options.table.csvFile, options.output)) {
        printTo(err, "tarnovel-cli: --output names the tag table itself: give another file\n");
        return kUsageError;
    }
    if (isWorkbookName(options.output)) {
        // The writer makes its own file beside the target and renames it.
        return runConverter(options, in, nullptr, err, options.output);
    }
    tag_table::SavedFile file(options.output);
    if (file.openError() != 0) {
        return ioFailure(err, ("cannot create " + printable(options.output)).c_str(), file.openError());
    }
    const int status = runConverter(options, in, file.file(), err);
    if (status > kSomeFailed) {
        return status; // the old file, if any, stays as it was
    }
    const int error = file.commit();
    return error != 0 ? ioFailure(err, "cannot write the output", error) : status;
}

} // namespace tarnovel::cli
