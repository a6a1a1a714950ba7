// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <memory>

namespace tarnovel::cli {
namespace {

constexpr const char *kDescription =
    "Converts Siemens S7-200 and S7-200 SMART PLC addresses to Modbus references and protocol\n"
    "addresses, and back. Give each ADDRESS as a PLC address (I12.3, Q1.5, AIW4, V100.0, VB100,\n"
    "VW100, VD100), a 5- or 6-digit reference (40051, 400051, 40051.08 for a bit), or a 0-based\n"
    "protocol address with its table (coil 13, di 99, ir 2, hr 50, hr:0x32). Without an ADDRESS,\n"
    "one address is read from each line of standard input.";

constexpr const char *kFooter =
    "Examples:\n"
    "  tarnovel-cli VW100 V100.0 I12.3          PLC addresses to Modbus\n"
    "  tarnovel-cli --start VB100 40051 hr:50    references back to PLC addresses\n"
    "  tarnovel-cli --count 8 --format csv Q1.5  eight consecutive coils as CSV\n"
    "  tarnovel-cli --csv tags.csv --column Address > tags-modbus.csv\n"
    "\n"
    "Exit status: 0 when every address converts, 1 when any row holds an error,\n"
    "2 for a usage error (then nothing is written to standard output).\n";

} // namespace

std::optional<std::uint32_t> parseStartAddress(std::string_view text) {
    if (text.size() > 2 && (text[0] == 'V' || text[0] == 'v') && (text[1] == 'B' || text[1] == 'b')) {
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

void defineOptions(CLI::App &app, Options &options) {
    app.name("tarnovel-cli");
    app.description(kDescription);
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("tarnovel-cli ") + TARNOVEL_VERSION);
    app.get_formatter()->column_width(30);

    app.add_option("ADDRESS", options.convert.addresses, "Addresses to convert; none reads standard input")
        ->type_name("");
    app.add_option("--start", options.start,
                   "Communication start address: register 40001 is the word at this V byte (10 or VB10)")
        ->type_name("N|VBN")
        ->capture_default_str()
        ->check([](const std::string &text) {
            return parseStartAddress(text) ? std::string() : "--start takes a V byte number, as 100 or VB100";
        });
    app.add_option("--family", options.family, "CPU family, for the warnings: smart or s7-200")
        ->type_name("FAMILY")
        ->capture_default_str()
        ->check(CLI::IsMember({"smart", "s7-200"}, CLI::ignore_case));
    app.add_option("--count", options.convert.count, "Convert N consecutive addresses from each input")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(1U, 1000000U));
    app.add_option("--format", options.format, "Output: text (aligned), csv (RFC 4180) or json")
        ->type_name("FORMAT")
        ->capture_default_str()
        ->check(CLI::IsMember({"text", "csv", "json"}, CLI::ignore_case));
    auto *csv = app.add_option("--csv", options.csvFile,
                               "Read a CSV tag table and write it back with the result columns appended")
                    ->type_name("FILE");
    auto *column =
        app.add_option("--column", options.column, "The tag table's column that holds the addresses");
    csv->needs(column);
    column->needs(csv);
}

int runCommand(Options &options, std::FILE *in, std::FILE *out, std::FILE *err) {
    auto &convert = options.convert;
    convert.settings.start = *parseStartAddress(options.start);
    convert.settings.family =
        options.family == "s7-200" || options.family == "S7-200" ? CpuFamily::S7_200 : CpuFamily::Smart;
    const std::string format = CLI::detail::to_lower(options.format);
    convert.format = format == "csv"    ? OutputFormat::Csv
                     : format == "json" ? OutputFormat::Json
                                        : OutputFormat::Text;
    if (options.csvFile.empty()) {
        return runConvert(convert, in, out, err);
    }
    if (!convert.addresses.empty() || convert.count != 1 || (format != "text" && format != "csv")) {
        std::fprintf(err,
                     "tarnovel-cli: --csv writes the tag table back as CSV; it takes no ADDRESS, --count "
                     "or --format other than csv\n");
        return kUsageError;
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> table(std::fopen(options.csvFile.c_str(), "rb"),
                                                                 &std::fclose);
    if (!table) {
        std::fprintf(err, "tarnovel-cli: cannot open %s\n", options.csvFile.c_str());
        return kUsageError;
    }
    return runTagTable(convert.settings, table.get(), options.column, out, err);
}

} // namespace tarnovel::cli
