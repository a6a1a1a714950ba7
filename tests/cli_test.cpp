// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// tarnovel-cli run as a user runs it: arguments, standard input, files, and
// what comes out on standard output, standard error and the exit status.
#include "tests/cli_runner.h"
#include "tests/workbook_parts.h"

#include <minizip/unzip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace cli_runner;

const std::string kHeader =
    "input,plc,table,reference,reference6,offset,offset_hex,count,bit,byte,read_fc,write_fc,warning,error";

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string says = {}; // what standard error must hold, when given
};

void PrintTo(const UsageCase &c, std::ostream *out) {
    *out << c.name;
}

class CliUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitsWithItsStatusAndWritesNothingOnAUsageError) {
    const auto &c = GetParam();
    const CliRun run = runCli(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status >= 2) {
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err, "");
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
}

const std::string kTable = scratchFile("usage.csv", "Name,Address\nPump,VW100\n");
const std::string kFourColumns = scratchFile("four.csv", "A,B,C,D\nx,VW100,y,z\n");
const std::string kTwice = scratchFile("twice.csv", "Name;Address;Address\nP;VW100;VW102\n");
// The start of an XLSX workbook: a zip archive.
const std::string kXlsx =
    scratchFile("tags.xlsx", std::string("PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00", 14) +
                                 "[Content_Types].xml\n\x01\x02");
const std::string kBinary = scratchFile("tags.bin", std::string("\x7F"
                                                                "ELF\x02\x01\x01\x00\x00\x00\n",
                                                                11));
// "Name<TAB>Address" as Excel saves "Unicode text": UTF-16 LE with its byte order mark.
const std::string kUtf16 = scratchFile(
    "unicode.txt",
    std::string("\xFF\xFEN\0a\0m\0e\0\t\0A\0d\0d\0r\0e\0s\0s\0\r\0\n\0P\0\t\0V\0W\0\x31\0\r\0\n\0", 44));
const std::string kUtf16WithoutBom =
    scratchFile("unicode_bare.txt", std::string("N\0a\0m\0e\0,\0A\0\n\0", 14));

INSTANTIATE_TEST_SUITE_P(
    Options, CliUsage,
    testing::Values(
        UsageCase{"unknown_option", {"--bogus"}, 2}, UsageCase{"format_xml", {"--format", "xml"}, 2},
        UsageCase{"count_0", {"--count", "0", "VW100"}, 2},
        UsageCase{"start_VX3", {"--start", "VX3", "VW100"}, 2},
        UsageCase{"start_negative", {"--start", "-2", "VW100"}, 2},
        UsageCase{"family_s7_300", {"--family", "s7-300", "VW100"}, 2},
        UsageCase{
            "hold_offset_on_smart", {"--hold-offset", "20", "VW100"}, 2, "--hold-offset is MB_SERVER's"},
        UsageCase{"hold_offset_past_65535", {"--family", "s7-1200", "--hold-offset", "65536", "IW0"}, 2},
        UsageCase{"start_v_byte_on_s7_1200",
                  {"--family", "s7-1200", "--start", "VB100", "40001"},
                  2,
                  "--start: an S7-200 start address"},
        UsageCase{"start_pointer_of_bytes",
                  {"--family", "s7-1500", "--start", "P#DB10.DBX0.0 BYTE 10", "40001"},
                  2,
                  "--start takes MB_HOLD_REG's first word"},
        UsageCase{"type_unknown", {"--type", "Quad", "VW100"}, 2, "unknown data type \"Quad\""},
        // Cut to 40 bytes, a name of three-byte characters keeps its 13th whole and drops the 14th.
        UsageCase{"type_unknown_chinese_cut",
                  {"--type", "类类类类类类类类类类类类类类", "VW100"},
                  2,
                  "unknown data type \"类类类类类类类类类类类类类\""},
        UsageCase{"csv_without_column", {"--csv", kTable}, 2},
        UsageCase{"bom_for_a_workbook",
                  {"--csv", kTable, "--column", "Address", "--bom", "--output", "bom.xlsx"},
                  2,
                  "--bom is for CSV output"},
        UsageCase{"bom_without_a_table", {"--bom", "VW100"}, 2, "--bom requires --csv"},
        UsageCase{"csv_missing_file",
                  {"--csv", "/nonexistent/tags.csv", "--column", "Address"},
                  3,
                  "cannot open /nonexistent/tags.csv: "},
        UsageCase{"csv_empty_table",
                  {"--csv", scratchFile("empty.csv", ""), "--column", "Address"},
                  2,
                  "the tag table is empty"},
        UsageCase{"csv_unknown_column",
                  {"--csv", kTable, "--column", "Tag"},
                  2,
                  "no column \"Tag\"; its columns are \"Name\", \"Address\""},
        UsageCase{"csv_column_beyond", {"--csv", kFourColumns, "--column", "9"}, 2, "has 4 columns"},
        UsageCase{"csv_name_twice",
                  {"--csv", kTwice, "--column", "address"},
                  2,
                  "more than one column \"address\": give the one you mean by its number"},
        UsageCase{"csv_xlsx", {"--csv", kXlsx, "--column", "Address"}, 3, "is no Excel workbook"},
        UsageCase{"csv_binary", {"--csv", kBinary, "--column", "Address"}, 2, "is not text"},
        UsageCase{"csv_utf16", {"--csv", kUtf16, "--column", "Address"}, 2, "is UTF-16 text"},
        // Files of other kinds are named, even where the column asked for is there.
        UsageCase{"csv_png",
                  {"--csv", scratchFile("tags.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)),
                   "--column", "1"},
                  2,
                  "is not text: it is an image"},
        UsageCase{"csv_exe",
                  {"--csv", scratchFile("tags.exe", std::string("MZ\x90\0\x03\0\0\0\x04\0", 10)), "--column",
                   "Address"},
                  2,
                  "is not text: it is a program"},
        UsageCase{"csv_pdf",
                  {"--csv", scratchFile("tags.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"), "--column", "Address"},
                  2,
                  "is not text: it is a PDF document"},
        UsageCase{
            "csv_xls",
            {"--csv", scratchFile("tags.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10)),
             "--column", "Address"},
            2,
            "is an Excel 97-2003 workbook (.xls), which is not read: open it in Excel and save it as an "
            "Excel workbook (.xlsx)"},
        UsageCase{"csv_utf16_without_bom", {"--csv", kUtf16WithoutBom, "--column", "A"}, 2, "is UTF-16 text"},
        UsageCase{"read_csv_xlsx",
                  {"read", "--rtu", "/nonexistent/tty", "--csv", kXlsx, "--column", "Address"},
                  2,
                  "is a zip archive"},
        UsageCase{"csv_with_json", {"--csv", kTable, "--column", "Address", "--format", "json"}, 2},
        UsageCase{"csv_with_text", {"--csv", kTable, "--column", "Address", "--format", "text"}, 2},
        UsageCase{"csv_empty_name", {"--csv", "", "--column", "Address"}, 2},
        UsageCase{"no_header_with_a_name",
                  {"--csv", kTable, "--column", "Address", "--no-header"},
                  2,
                  "--no-header needs --column as a column number"},
        UsageCase{"no_header_with_a_type_column_name",
                  {"--csv", kTable, "--column", "2", "--type-column", "Type", "--no-header"},
                  2,
                  "--no-header needs --type-column as a column number"},
        UsageCase{"delimiter_without_csv", {"--delimiter", ";", "VW100"}, 2},
        UsageCase{"columns_of_read", {"--columns", "plc,value", "VW100"}, 2},
        UsageCase{"columns_repeated", {"--columns", "plc,offset,plc", "VW100"}, 2},
        UsageCase{"columns_before_read", {"--columns", "plc", "read", "--tcp", "127.0.0.1:1", "VW100"}, 2},
        UsageCase{"delimiter_x",
                  {"--csv", kTable, "--column", "Address", "--delimiter", "x"},
                  2,
                  "give a comma (,), a semicolon (;) or tab"},
        UsageCase{"encoding_utf8_on_a_gbk_header",
                  {"--csv", scratchFile("gbk.csv", "\xB5\xD8\xD6\xB7\nVW100\n"), "--column", "地址",
                   "--encoding", "utf-8"},
                  2,
                  "no column"},
        UsageCase{"encoding_latin1", {"--csv", kTable, "--column", "Address", "--encoding", "latin1"}, 2},
        UsageCase{"converted", {"VW100", "--start", "VB10"}, 0},
        UsageCase{"one_fails", {"VW100", "VW101"}, 1}, UsageCase{"version", {"--version"}, 0},
        UsageCase{"help", {"--help"}, 0}),
    [](const auto &info) { return info.param.name; });

// The project's one version number, as the package and metainfo carry it.
TEST(Cli, VersionIsTheProjectVersion) {
    const CliRun run = runCli({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("tarnovel-cli ") + TARNOVEL_VERSION + "\n");
}

TEST(Cli, ForwardAndReverseRowsInCsv) {
    const CliRun run =
        runCli({"--format", "csv", "I12.3", "q1.5", "AIW4", "V100.0", "VB101", "VW100", "VD100", "40051.08",
                "400051", "hr:0x32", "coil 13", "VW19998", "V20001.7", "Q32.0", "VW101", "M0.0"});
    EXPECT_EQ(run.status, 1);
    const std::string expected =
        kHeader + "\r\n" +
        "I12.3,I12.3,discrete input,10100,100100,99,0x0063,1,,,02,,,\r\n"
        "q1.5,Q1.5,coil,00014,000014,13,0x000D,1,,,01,05 15,,\r\n"
        "AIW4,AIW4,input register,30003,300003,2,0x0002,1,,,04,,,\r\n"
        "V100.0,V100.0,holding register,40051.08,400051.08,50,0x0032,1,8,high,03,06 16,,\r\n"
        "VB101,VB101,holding register,40051,400051,50,0x0032,1,,low,03,06 16,,\r\n"
        "VW100,VW100,holding register,40051,400051,50,0x0032,1,,,03,06 16,,\r\n"
        "VD100,VD100,holding register,40051,400051,50,0x0032,2,,,03,06 16,,\r\n"
        "40051.08,V100.0,holding register,40051.08,400051.08,50,0x0032,1,8,high,03,06 16,,\r\n"
        "400051,VW100,holding register,40051,400051,50,0x0032,1,,,03,06 16,,\r\n"
        "hr:0x32,VW100,holding register,40051,400051,50,0x0032,1,,,03,06 16,,\r\n"
        "coil 13,Q1.5,coil,00014,000014,13,0x000D,1,,,01,05 15,,\r\n"
        "VW19998,VW19998,holding register,,410000,9999,0x270F,1,,,03,06 16,"
        "past x9999: only the 6-digit reference reaches it,\r\n"
        "V20001.7,V20001.7,holding register,,410001.07,10000,0x2710,1,7,low,03,06 16,"
        "past x9999: only the 6-digit reference reaches it,\r\n"
        "Q32.0,Q32.0,coil,00257,000257,256,0x0100,1,,,01,05 15,"
        "the S7-200 SMART slave library maps only Q0.0-Q31.7,\r\n"
        "VW101,,,,,,,,,,,,,a word must start on a byte of the start address's parity (VB0): "
        "VW101 straddles registers 40051 and 40052\r\n"
        "M0.0,,,,,,,,,,,,,the Modbus slave library does not map this area; copy the value into V memory to "
        "reach it\r\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "tarnovel-cli: 2 of 16 addresses failed; the first on argument 15 (VW101)\n");
}

// The S7-1200/1500: TIA Portal's forms both ways, MB_HOLD_REG in a DB with
// HR_Start_Offset and its length, and each family's own reasons.
TEST(Cli, S7_1200RowsFollowMbHoldReg) {
    const CliRun run = runCli({"--format",      "csv",
                               "--columns",     "input,plc,reference,count,warning,error",
                               "--family",      "s7-1200",
                               "--start",       "P#DB10.DBX0.0 WORD 100",
                               "--hold-offset", "10",
                               "%DB10.DBW20",   "40021",
                               "hr 20:Real",    "%DB10.DBD8:LReal",
                               "%DB10.DBW198",  "%IW64",
                               "%Q1024.0",      "%QW0",
                               "%MW0",          "40010",
                               "%MD0:LInt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.out,
        "input,plc,reference,count,warning,error\r\n"
        "%DB10.DBW20,%DB10.DBW20,40021,1,,\r\n"
        "40021,%DB10.DBW20,40021,1,,\r\n"
        "hr 20:Real,%DB10.DBD20,40021,2,,\r\n"
        "%DB10.DBD8:LReal,%DB10.DBD8,40015,4,,\r\n"
        "%DB10.DBW198,%DB10.DBW198,40110,1,,\r\n"
        "%IW64,%IW64,30033,1,,\r\n"
        "%Q1024.0,%Q1024.0,08193,1,the S7-1200 MB_SERVER maps only %Q0.0-%Q1023.7,\r\n"
        "%QW0,,,,,MB_SERVER maps outputs as coils only: read Q0.0 or QB0\r\n"
        "%MW0,,,,,outside MB_HOLD_REG's area (%DB10.DBW0): only the area's own memory is a holding "
        "register\r\n"
        "40010,,,,,\"below 40011, where HR_Start_Offset 10 puts MB_HOLD_REG's first word: MB_SERVER "
        "answers an addressing error\"\r\n"
        "%MD0:LInt,,,,,\"the S7-1200 has no such type: LREAL is the S7-1200's and S7-1500's, LINT, ULINT "
        "and LWORD the S7-1500's\"\r\n");
    const CliRun past = runCli({"--format", "csv", "--columns", "plc,warning", "--family", "s7-1500",
                                "--start", "MW100", "--hold-words", "100", "40101", "%MW298"});
    EXPECT_EQ(past.out, "plc,warning\r\n%MW300,past the end of MB_HOLD_REG (100 words)\r\n%MW298,\r\n");
}

// A suffix of its own, else --type, decides an address's span.
TEST(Cli, TypeGivesTheSpanAndASuffixComesFirst) {
    const CliRun run = runCli({"--format", "csv", "--type", "REAL", "40051", "40053:INT"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kHeader +
                           "\r\n40051,VD100,holding register,40051,400051,50,0x0032,2,,,03,06 16,,\r\n"
                           "40053:INT,VW104,holding register,40053,400053,52,0x0034,1,,,03,06 16,,\r\n");
}

// read takes --type and --type-column as the converter does, and pads a
// short row before its columns. No PLC is needed: a missing serial device
// fails every row, and the rows are still written.
TEST(Cli, ReadTypesAndPadsTableRowsAsTheConverterDoes) {
    const std::string table =
        scratchFile("read_types.csv", "Name;Address;Type;Comment\nA;40051\nB;40053;Real;x\nC;40055;;y\n");
    const CliRun run = runCli({"read", "--rtu", "/nonexistent/tty", "--csv", table, "--column", "Address",
                               "--type-column", "Type", "--type", "INT", "--columns", "plc,count"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Name;Address;Type;Comment;plc;count\nA;40051;;;VW100;1\nB;40053;Real;x;VD104;2\nC;40055;;"
              "y;VW108;1\n");
    const CliRun given = runCli({"read", "--rtu", "/nonexistent/tty", "--type", "REAL", "--format", "csv",
                                 "--columns", "plc,count", "40051", "40053:INT"});
    // Its own CSV ends its records in CRLF, as the converter's does; a table keeps its own endings.
    EXPECT_EQ(given.out, "plc,count\r\nVD100,2\r\nVW104,1\r\n");
}

// Quotes and backslashes escaped; a control character was made U+FFFD before.
TEST(Cli, JsonEscapesTheInput) {
    const CliRun run = runCli({"--format", "json", "Pump \"A\"\\\x01"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("{\"input\":\"Pump \\\"A\\\"\\\\\xEF\xBF\xBD\",\"plc\":null,"), std::string::npos)
        << run.out;
}

TEST(Cli, CountStepsLikeTheWindowsRows) {
    const CliRun run =
        runCli({"--format", "csv", "--count", "3", "--start", "1", "--family", "s7-200", "V0.6"});
    EXPECT_EQ(run.status, 0);
    const std::string below = "below the start address VB1: a register below 40001 that no master can reach";
    EXPECT_EQ(run.out,
              kHeader + "\r\n" + "V0.6,V0.6,holding register,,,-1,,1,6,low,03,06 16," + below +
                  ",\r\nV0.6,V0.7,holding register,,,-1,,1,7,low,03,06 16," + below +
                  ",\r\nV0.6,V1.0,holding register,40001.08,400001.08,0,0x0000,1,8,high,03,06 16,,\r\n");
}

TEST(Cli, JsonIsAnArrayWithTheSameKeys) {
    const CliRun run = runCli({"--format", "json"}, "VW100\r\n\n   \nX\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.out,
        "[\n  {\"input\":\"VW100\",\"plc\":\"VW100\",\"table\":\"holding register\","
        "\"reference\":\"40051\",\"reference6\":\"400051\",\"offset\":50,\"offset_hex\":\"0x0032\","
        "\"count\":1,\"bit\":null,\"byte\":null,\"read_fc\":\"03\",\"write_fc\":\"06 16\","
        "\"warning\":null,\"error\":null},\n  {\"input\":\"X\",\"plc\":null,\"table\":null,"
        "\"reference\":null,\"reference6\":null,\"offset\":null,\"offset_hex\":null,\"count\":null,"
        "\"bit\":null,\"byte\":null,\"read_fc\":null,\"write_fc\":null,\"warning\":null,\"error\":"
        "\"unknown area: give I, Q, IB, QB, AIW, V, VB, VW or VD, a 5- or 6-digit reference, or coil, di, "
        "ir or hr with a protocol address\"}\n]\n");
    EXPECT_EQ(run.err, "tarnovel-cli: 1 of 2 lines failed; the first on line 4\n");
}

// Hostile standard input: every line gets a row, nothing crashes or hangs.
TEST(Cli, HostileLinesEachGetARow) {
    const std::string longLine(10000, '9');
    const std::string input = std::string("VW1\0 00\n", 8) + "\xFF\xFE" + "I0.0\n" + longLine + "\n" +
                              "\xE4\xB8\xAD" + "\n" + "hr\t50\nhr\t52\n" + "VW100";
    const CliRun run = runCli({"--format", "csv", "--start", "1"}, input);
    EXPECT_EQ(run.status, 1);
    int rows = 0;
    for (std::size_t at = 0; (at = run.out.find("\r\n", at)) != std::string::npos; at += 2) {
        ++rows;
    }
    EXPECT_EQ(rows, 1 + 7);
    EXPECT_NE(run.out.find("VW1\xEF\xBF\xBD 00,"), std::string::npos) << "NUL shown as U+FFFD";
    EXPECT_NE(run.out.find("\xEF\xBF\xBD\xEF\xBF\xBDI0.0,"), std::string::npos) << "broken UTF-8 replaced";
    EXPECT_NE(run.out.find("longer than 4096 bytes"), std::string::npos);
    EXPECT_NE(run.out.find("\xE4\xB8\xAD,"), std::string::npos) << "valid UTF-8 kept";
    // A tab inside a good address is shown replaced, row after row.
    EXPECT_NE(run.out.find("\r\nhr\xEF\xBF\xBD"
                           "50,VW101,"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\r\nhr\xEF\xBF\xBD"
                           "52,VW105,"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("VW100,,,,,,,,,,,,,a word must start"), std::string::npos)
        << "last line without LF";
    EXPECT_EQ(run.err, "tarnovel-cli: 5 of 7 lines failed; the first on line 1\n");
}

// The rows of addresses given as arguments, a few thousand at a time: a
// Microsoft Windows command line holds at most 32,767 characters.
std::string csvOfArguments(const std::vector<std::string> &addresses) {
    const std::size_t perRun = 2000;
    std::string out;
    for (std::size_t first = 0; first < addresses.size(); first += perRun) {
        std::vector<std::string> args{"--format", "csv"};
        const auto last =
            addresses.begin() + static_cast<std::ptrdiff_t>(std::min(addresses.size(), first + perRun));
        args.insert(args.end(), addresses.begin() + static_cast<std::ptrdiff_t>(first), last);
        const std::string rows = runCli(args).out;
        out += first == 0 ? rows : rows.substr(rows.find('\n') + 1);
    }
    return out;
}

// A long stream comes out in its order, as the same addresses given as
// arguments do, with the line numbers of its failures.
TEST(Cli, LongStreamKeepsItsOrder) {
    std::vector<std::string> addresses;
    std::string input;
    for (int i = 0; i < 40000; ++i) {
        // Failures only from the second run of lines on, to see its line numbers.
        const bool straddles = i > 20000 && i % 997 == 0;
        const std::string address = "VW" + std::to_string(2 * i + (straddles ? 1 : 0));
        addresses.push_back(address);
        input += address + (i % 5000 == 0 ? "\n\n" : "\n");
    }
    const CliRun streamed = runCli({"--format", "csv"}, input);
    EXPECT_EQ(streamed.status, 1);
    EXPECT_EQ(streamed.out, csvOfArguments(addresses));
    EXPECT_EQ(streamed.err, "tarnovel-cli: 20 of 40000 lines failed; the first on line 20943\n");
}

// Text lines up its columns by characters, and leaves off empty cells at the end.
TEST(Cli, TextIsAnAlignedTable) {
    const CliRun run = runCli({"V100.0", "VD100", "\xE4\xB8\xAD"});
    EXPECT_EQ(run.status, 1);
    const std::string header =
        "input   plc     table             reference  reference6  offset  offset_hex  count  "
        "bit  byte  read_fc  write_fc  warning  error";
    // A Chinese character fills two columns of a terminal, then blanks up to the error column.
    const std::string wide = "\xE4\xB8\xAD" + std::string(header.find("error") - 2, ' ');
    EXPECT_EQ(
        run.out,
        header + "\n" +
            "V100.0  V100.0  holding register  40051.08   400051.08   50      0x0032      1      8    "
            "high  03       06 16\n"
            "VD100   VD100   holding register  40051      400051      50      0x0032      2           "
            "      03       06 16\n" +
            wide +
            "unknown area: give I, Q, IB, QB, AIW, V, VB, VW or VD, a 5- or 6-digit reference, or coil, di, "
            "ir or hr with a protocol address\n");
}

TEST(Cli, EmptyInputGivesTheHeaderOnly) {
    const CliRun run = runCli({"--format", "csv"}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kHeader + "\r\n");
}

// Each hazard of an exported tag table, kept byte for byte, with the result
// columns after each record and the file's own line endings.
TEST(Cli, TagTableKeepsEveryOriginalByte) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string table =
        bom + "Name,\"Comment\", Address \r\n" + "Pump,\"runs, \"\"fast\"\"\",VW100\r\n" + "\r\n" +
        "Valve,\"two\r\nlines\",  V100.0  \r\n" + "Short,only two\r\n" + "Spare,,\r\n" + "Bad,x,VW101";
    const std::string path = scratchFile("tags.csv", table);
    const CliRun run = runCli({"--csv", path, "--column", "Address"});
    EXPECT_EQ(run.status, 1);
    const std::string columns =
        ",input,plc,table,reference,reference6,offset,offset_hex,count,bit,byte,read_fc,"
        "write_fc,warning,error";
    const std::string expected =
        bom + "Name,\"Comment\", Address " + columns + "\r\n" +
        "Pump,\"runs, \"\"fast\"\"\",VW100,VW100,VW100,holding register,40051,400051,50,0x0032,1,,,03,06 "
        "16,,\r\n" +
        "\r\n" +
        "Valve,\"two\r\nlines\",  V100.0  ,V100.0,V100.0,holding register,40051.08,400051.08,50,0x0032,1,8,"
        "high,03,06 16,,\r\n" +
        "Short,only two,,,,,,,,,,,,,,,\r\n" + "Spare,,,,,,,,,,,,,,,,\r\n" +
        "Bad,x,VW101,VW101,,,,,,,,,,,,,a word must start on a byte of the start address's parity (VB0): "
        "VW101 "
        "straddles registers 40051 and 40052\r\n";
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "tarnovel-cli: 1 of 3 rows failed; the first on line 8\n");
}

struct DialectCase {
    std::string name;
    std::string table;
    std::vector<std::string> options;
    std::string expected; // ";" stands for the table's delimiter, "@" for the result columns' names,
                          // "#" for VW100's result cells
};

void PrintTo(const DialectCase &c, std::ostream *out) {
    *out << c.name;
}

class CliTagTableDialect : public testing::TestWithParam<DialectCase> {};

// Every record comes back byte for byte, the result columns appended in the
// table's own delimiter.
TEST_P(CliTagTableDialect, KeepsEveryRecordAndAppendsInItsDelimiter) {
    const auto &c = GetParam();
    std::vector<std::string> args{"--csv", scratchFile("dialect.csv", c.table)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = runCli(args);
    const char delimiter = c.name.rfind("tab", 0) == 0 ? '\t' : c.name.rfind("semicolon", 0) == 0 ? ';' : ',';
    std::string expected;
    for (const char ch : c.expected) {
        if (ch == ';') {
            expected += delimiter;
        } else if (ch == '@') {
            expected +=
                "input;plc;table;reference;reference6;offset;offset_hex;count;bit;byte;read_fc;write_fc;"
                "warning;error";
        } else if (ch == '#') {
            expected += "VW100;VW100;holding register;40051;400051;50;0x0032;1;;;03;06 16;;";
        } else {
            expected += ch;
        }
    }
    std::replace(expected.begin(), expected.end(), ';', delimiter);
    EXPECT_EQ(run.out, expected) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, CliTagTableDialect,
    testing::Values(
        DialectCase{"semicolon",
                    "Name;Address\r\nPump;VW100\r\n",
                    {"--column", "Address"},
                    "Name;Address;@\r\nPump;VW100;#\r\n"},
        DialectCase{
            "tab", "Name\tAddress\nPump\tVW100\n", {"--column", "Address"}, "Name;Address;@\nPump;VW100;#\n"},
        DialectCase{"semicolon_given",
                    "Name,Note;Address\nPump,big;VW100\n",
                    {"--column", "Address", "--delimiter", ";"},
                    "Name,Note;Address;@\nPump,big;VW100;#\n"},
        DialectCase{"header_case",
                    "Name,ADDRESS\nPump,VW100\n",
                    {"--column", "address"},
                    "Name,ADDRESS;@\nPump,VW100;#\n"},
        DialectCase{"column_number",
                    "Name,Address\nPump,VW100\n",
                    {"--column", "2"},
                    "Name,Address;@\nPump,VW100;#\n"},
        DialectCase{"no_header",
                    "Pump,VW100\nValve,VW100\n",
                    {"--column", "2", "--no-header"},
                    "Pump,VW100;#\nValve,VW100;#\n"},
        DialectCase{"gbk_header",
                    "\xC3\xFB\xB3\xC6,\xB5\xD8\xD6\xB7\r\n\xB1\xC3,VW100\r\n",
                    {"--column", "地址"},
                    "\xC3\xFB\xB3\xC6,\xB5\xD8\xD6\xB7;@\r\n\xB1\xC3,VW100;#\r\n"},
        DialectCase{"bom_quoted_header",
                    "\xEF\xBB\xBF\"Address\",\"Name\"\r\nVW100,Pump\r\n",
                    {"--column", "Address"},
                    "\xEF\xBB\xBF\"Address\",\"Name\";@\r\nVW100,Pump;#\r\n"},
        DialectCase{
            "unclosed_quote",
            "Name,Address\n\"Pump,VW101\nValve,VW100\n",
            {"--column", "Address"},
            "Name,Address;@\n\"Pump,VW101\";;;;;;;;;;;;;;;the quote that opens on line 2 is never closed\n"
            "Valve,VW100;#\n"},
        DialectCase{"unclosed_quote_on_last_line",
                    "Name,Address\r\nValve,VW100\r\n\r\n\"Pump,VW101",
                    {"--column", "Address"},
                    "Name,Address;@\r\nValve,VW100;#\r\n\r\n\"Pump,VW101\";;;;;;;;;;;;;;;the quote that "
                    "opens on line 4 "
                    "is never closed\r\n"},
        DialectCase{
            "type_column",
            "Name,Address,Type\nTemp,40051,Float\nPump,VW100,\nBad,VW100,Quad\n",
            {"--column", "Address", "--type-column", "TYPE"},
            "Name,Address,Type;@\nTemp,40051,Float;40051;VD100;holding register;40051;400051;50;0x0032;2;;;"
            "03;06 16;;\nPump,VW100,;#\nBad,VW100,Quad;VW100;;;;;;;;;;;;;\"unknown data type \"\"Quad\"\": "
            "give BOOL, BYTE, WORD, INT, DWORD, DINT or REAL\"\n"},
        // Excel drops a row's empty cells at its end: the results still stand under their headings.
        DialectCase{"semicolon_short_row",
                    "Name;Address;Type;Comment\r\nSpeed;VW100\r\n",
                    {"--column", "Address"},
                    "Name;Address;Type;Comment;@\r\nSpeed;VW100;;;#\r\n"},
        DialectCase{"short_row_without_its_address",
                    "Name,Comment,Address\nSpeed\n",
                    {"--column", "Address"},
                    "Name,Comment,Address;@\nSpeed;;;;;;;;;;;;;;;;\n"},
        DialectCase{"long_row",
                    "Name,Address\nPump,VW100,extra\n",
                    {"--column", "2"},
                    "Name,Address;@\nPump,VW100,extra;#\n"},
        DialectCase{"semicolon_sep_line",
                    "sep=;\r\nName;Address\r\nPump;VW100\r\n",
                    {"--column", "Address"},
                    "sep=;\r\nName;Address;@\r\nPump;VW100;#\r\n"},
        DialectCase{"tab_given",
                    "A,B,C\tAddress\nx,y,z\tVW100\n",
                    {"--column", "Address", "--delimiter", "tab"},
                    "A,B,C;Address;@\nx,y,z;VW100;#\n"},
        DialectCase{"gbk_header_named",
                    "\xB5\xD8\xD6\xB7\r\nVW100\r\n",
                    {"--column", "地址", "--encoding", "GBK"},
                    "\xB5\xD8\xD6\xB7;@\r\nVW100;#\r\n"},
        // A failed cell comes back as its own bytes, not as U+FFFD.
        DialectCase{
            "gbk_failed_input",
            "\xB5\xD8\xD6\xB7\r\n\xD6\xD0VW\r\n",
            {"--column", "1"},
            "\xB5\xD8\xD6\xB7;@\r\n\xD6\xD0VW;\xD6\xD0VW;;;;;;;;;;;;;\"unknown area: give I, Q, IB, QB, AIW, "
            "V, "
            "VB, VW or VD, a 5- or 6-digit reference, or coil, di, ir or hr with a protocol address\"\r\n"},
        // The type column's cell, where there is one, before --type.
        DialectCase{
            "type_column_before_type",
            "Name,Address,Type\nA,40051,\nB,40053,Real\n",
            {"--column", "Address", "--type-column", "Type", "--type", "INT"},
            "Name,Address,Type;@\nA,40051,;40051;VW100;holding register;40051;400051;50;0x0032;1;;;03;06 "
            "16;;\nB,40053,Real;40053;VD104;holding register;40053;400053;52;0x0034;2;;;03;06 16;;\n"},
        // GBK words that are valid UTF-8 by chance (液位, 小写, 前缀) do not
        // make the file UTF-8, and a full-width address converts as in UTF-8.
        DialectCase{"gbk_words_valid_as_utf8",
                    "\xC3\xFB\xB3\xC6,\xB5\xD8\xD6\xB7\r\n\xD2\xBA\xCE\xBB,"
                    "\xA3\xD6\xA3\xD7\xA3\xB1\xA3\xB0\xA3\xB0\r\n"
                    "\xD0\xA1\xD0\xB4,VW100\r\n\xC7\xB0\xD7\xBA,VW100\r\n",
                    {"--column", "地址"},
                    "\xC3\xFB\xB3\xC6,\xB5\xD8\xD6\xB7;@\r\n\xD2\xBA\xCE\xBB,"
                    "\xA3\xD6\xA3\xD7\xA3\xB1\xA3\xB0\xA3\xB0;"
                    "\xA3\xD6\xA3\xD7\xA3\xB1\xA3\xB0\xA3\xB0;VW100;holding "
                    "register;40051;400051;50;0x0032;1;;;03;06 "
                    "16;;\r\n\xD0\xA1\xD0\xB4,VW100;#\r\n\xC7\xB0\xD7\xBA,VW100;#\r\n"},
        // A type column is found by its header's name when none is given.
        DialectCase{
            "type_column_guessed",
            "Name,Address,Data Type\nTemp,40051,REAL\n",
            {"--column", "Address"},
            "Name,Address,Data Type;@\nTemp,40051,REAL;40051;VD100;holding register;40051;400051;50;0x0032;2;"
            ";;03;06 16;;\n"},
        DialectCase{"quoted_line_break",
                    "Name,Address\r\n\"Big\r\npump\",VW100\r\n",
                    {"--column", "Address"},
                    "Name,Address;@\r\n\"Big\r\npump\",VW100;#\r\n"}),
    [](const auto &info) { return info.param.name; });

// The table's start decides its encoding: a GBK row past it is warned of,
// never read as the start is, nor as GBK, silently.
TEST(Cli, ARowThatContradictsTheTablesEncodingIsWarnedOf) {
    std::string table = "名称,地址\n";
    while (table.size() < (std::size_t{1} << 16)) {
        table += "泵,VW100\n";
    }
    table += "\xB1\xC3,VW100\n";
    const CliRun run =
        runCli({"--csv", scratchFile("mixed.csv", table), "--column", "地址", "--columns", "warning"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string warned =
        "\xB1\xC3,VW100,this row is not valid UTF-8 as the table's start is: check the file's encoding\n";
    ASSERT_GE(run.out.size(), warned.size());
    EXPECT_EQ(run.out.substr(run.out.size() - warned.size()), warned);
    EXPECT_EQ(run.out.find("encoding"), run.out.size() - warned.size() + warned.find("encoding"));
}

// IB and QB are warned about as the bits they are.
TEST(Cli, ByteOfBitsBeyondTheFamilyNamesItsBits) {
    const CliRun run = runCli({"--format", "csv", "QB32", "IB16", "--family", "s7-200"});
    EXPECT_NE(
        run.out.find("QB32,QB32,coil,00257,000257,256,0x0100,8,,,01,05 15,the S7-200 slave library maps only "
                     "Q0.0-Q15.7,"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("maps only I0.0-I15.7"), std::string::npos) << run.out;
}

// A warning holding the delimiter is quoted in a semicolon table.
TEST(Cli, SemicolonTableQuotesACellWithASemicolon) {
    const CliRun run =
        runCli({"--csv", scratchFile("far.csv", "Name;Address\nFar;VW131070\n"), "--column", "Address"});
    EXPECT_NE(run.out.find(
                  ";\"the S7-200 SMART slave library maps only holding registers up to 465535; past x9999"),
              std::string::npos)
        << run.out;
}

// A Chinese file name and column name, as a Chinese Microsoft Windows passes
// them: arguments and paths stay UTF-8 inside the program.
TEST(Cli, ChineseFileAndColumnNames) {
    const std::string path = scratchFile("点表.csv", "名称,地址\r\n泵,VW100\r\n");
    const CliRun run = runCli({"--csv", path, "--column", "地址"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "名称,地址,input,plc,table,reference,reference6,offset,offset_hex,count,bit,byte,read_fc,"
              "write_fc,warning,error\r\n"
              "泵,VW100,VW100,VW100,holding register,40051,400051,50,0x0032,1,,,03,06 16,,\r\n");
}

struct StdinCase {
    std::string name;
    std::string input;
    int status;
    std::string plcs; // the plc column, blank separated
};

void PrintTo(const StdinCase &c, std::ostream *out) {
    *out << c.name;
}

class CliStdin : public testing::TestWithParam<StdinCase> {};

TEST_P(CliStdin, ReadsEachLineOnce) {
    const auto &c = GetParam();
    const CliRun run = runCli({"--format", "csv"}, c.input);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string plcs;
    std::size_t line = run.out.find('\n');
    while (line != std::string::npos && line + 1 < run.out.size()) {
        const std::size_t next = run.out.find('\n', line + 1);
        const std::string row = run.out.substr(line + 1, next - line - 1);
        const std::size_t comma = row.find(',');
        plcs += (plcs.empty() ? "" : " ") + row.substr(comma + 1, row.find(',', comma + 1) - comma - 1);
        line = next;
    }
    EXPECT_EQ(plcs, c.plcs);
    if (c.status == 2) {
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("UTF-16"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EncodingsAndEndings, CliStdin,
    testing::Values(StdinCase{"utf8_bom", "\xEF\xBB\xBFVW0\nVW2\n", 0, "VW0 VW2"},
                    StdinCase{"full_width_forms", "ＶＷ１００\nV100。0\n40051：8\n", 0,
                              "VW100 V100.0 V100.0"},
                    StdinCase{"cr_only", "VW0\rVW2\r", 0, "VW0 VW2"},
                    StdinCase{"crlf", "VW0\r\nVW2\r\n", 0, "VW0 VW2"},
                    StdinCase{"mixed_without_last_ending", "VW0\r\n\rVW2\nVW4", 0, "VW0 VW2 VW4"},
                    StdinCase{"cr_then_blank_crlf", "VW0\r\r\nVW2", 0, "VW0 VW2"},
                    StdinCase{"unicode_blank_lines", "VW0\n\xC2\xA0\n\xE3\x80\x80\t\nVW2\n", 0, "VW0 VW2"},
                    StdinCase{"utf16le_bom",
                              std::string("\xFF\xFEV\0W\0"
                                          "0\0",
                                          8),
                              2, ""},
                    StdinCase{"utf16be_bom",
                              std::string("\xFE\xFF\0V\0W\0"
                                          "0",
                                          8),
                              2, ""}),
    [](const auto &info) { return info.param.name; });

// Line numbers count CR-only lines too.
TEST(Cli, CrOnlyLinesAreNumbered) {
    const CliRun run = runCli({"--format", "csv"}, "VW0\rVW1\r");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarnovel-cli: 1 of 2 lines failed; the first on line 2\n");
}

#ifndef _WIN32
// Reads from the terminal's side until `wanted` has come, for at most 5 s.
std::string readUntil(int fd, const std::string &wanted) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 500 && seen.find(wanted) == std::string::npos; ++round) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[512];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen;
}

// tarnovel-cli with a pseudo-terminal as its standard input, output and
// error; killed if it has not ended when this goes.
class OnTerminal {
  public:
    explicit OnTerminal(const std::vector<std::string> &args) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            return;
        }
        const std::string terminal = ptsname(m_master);
        m_child = fork();
        if (m_child == 0) {
            setsid();
            const int slave = open(terminal.c_str(), O_RDWR);
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            dup2(slave, STDERR_FILENO);
            execCli(args);
        }
    }
    OnTerminal(const OnTerminal &) = delete;
    OnTerminal &operator=(const OnTerminal &) = delete;
    ~OnTerminal() {
        if (m_child > 0 && waitpid(m_child, nullptr, WNOHANG) == 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
        if (m_master >= 0) {
            close(m_master);
        }
    }

    bool started() const { return m_child > 0; }
    int master() const { return m_master; }

    // What it shows until it ends, without the terminal's carriage returns,
    // and its exit status: -1 when it has not ended within 5 s.
    std::pair<std::string, int> finish() {
        std::string seen = readUntil(m_master, "\x01");
        seen.erase(std::remove(seen.begin(), seen.end(), '\r'), seen.end());
        int status = 0;
        pid_t ended = 0;
        for (int round = 0; round < 50 && (ended = waitpid(m_child, &status, WNOHANG)) == 0; ++round) {
            usleep(100000);
        }
        if (ended != m_child) {
            return {seen, -1};
        }
        m_child = -1;
        return {seen, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

  private:
    int m_master = -1;
    pid_t m_child = -1;
};

struct TypedEnd {
    std::string name;
    std::string keys;
};

void PrintTo(const TypedEnd &c, std::ostream *out) {
    *out << c.name;
}

class CliTyped : public testing::TestWithParam<TypedEnd> {};

// Typed at a terminal: a hint once, each line's row as soon as it is
// entered, in the columns that fit the terminal, until the input ends.
TEST_P(CliTyped, ConvertsLineByLineUntilTheEnd) {
    OnTerminal run({});
    ASSERT_TRUE(run.started());
    const std::string hint = readUntil(run.master(), "Ctrl+D");
    EXPECT_NE(hint.find("type one address a line, end with Ctrl+D"), std::string::npos) << hint;
    ASSERT_EQ(write(run.master(), "VW0\n", 4), 4);
    EXPECT_NE(readUntil(run.master(), "40001")
                  .find("input  plc  reference  offset  warning  error\r\n"
                        "VW0    VW0  40001      0"),
              std::string::npos)
        << "the row before the end";
    const std::string &keys = GetParam().keys;
    ASSERT_EQ(write(run.master(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    EXPECT_EQ(run.finish().second, 0);
}

// Ctrl+V makes the terminal pass Ctrl+Z on, as a Microsoft Windows console does.
INSTANTIATE_TEST_SUITE_P(Ends, CliTyped,
                         testing::Values(TypedEnd{"ctrl_d", "\x04"}, TypedEnd{"ctrl_z_line", "\x16\x1a\n"}),
                         [](const auto &info) { return info.param.name; });

struct TerminalCase {
    std::string name;
    std::vector<std::string> args;
    std::string shown;
};

void PrintTo(const TerminalCase &c, std::ostream *out) {
    *out << c.name;
}

class CliOnTerminal : public testing::TestWithParam<TerminalCase> {};

// Text on a terminal keeps to the columns that fit 80 characters, unless
// --columns chooses; the machine formats keep every column.
TEST_P(CliOnTerminal, ShowsTheColumnsThatFit) {
    const auto &c = GetParam();
    OnTerminal run(c.args);
    ASSERT_TRUE(run.started());
    const auto [seen, status] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, CliOnTerminal,
    testing::Values(
        TerminalCase{
            "text",
            {"V100.0", "Q32.0"},
            "input   plc     reference  offset  warning                                              "
            "error\n"
            "V100.0  V100.0  40051.08   50\n"
            "Q32.0   Q32.0   00257      256     the S7-200 SMART slave library maps only Q0.0-Q31.7\n"},
        TerminalCase{"text_columns",
                     {"--columns", "offset_hex,plc", "V100.0"},
                     "offset_hex  plc\n0x0032      V100.0\n"},
        TerminalCase{
            "csv",
            {"--format", "csv", "V100.0"},
            kHeader + "\nV100.0,V100.0,holding register,40051.08,400051.08,50,0x0032,1,8,high,03,06 16,,\n"},
        TerminalCase{"json_columns",
                     {"--format", "json", "--columns", "plc,offset", "V100.0"},
                     "[\n  {\"plc\":\"V100.0\",\"offset\":50}\n]\n"}),
    [](const auto &info) { return info.param.name; });

// A full disk under the output: each way of writing stops at once with
// status 3 and the system's reason, endless input included.
TEST(Cli, OutputFailureStopsWithStatus3) {
    const std::string cli = "'" + cliPath() + "'";
    const std::string table = scratchFile("full.csv", "Address\nVW100\n");
    const std::vector<std::string> commands = {
        cli + " --help",
        cli + " --version",
        cli + " VW100",
        "yes VW0 | " + cli,
        "yes VW0 | " + cli + " --format csv",
        cli + " --csv '" + table + "' --column Address",
    };
    for (const auto &command : commands) {
        const std::string errFile = scratchPath("full.err");
        const int status =
            std::system(("timeout 60 sh -c \"" + command + " > /dev/full 2> '" + errFile + "'\"").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << command << ": " << status;
        EXPECT_EQ(readFile(errFile), "tarnovel-cli: cannot write the output: No space left on device\n")
            << command;
    }
}
#endif

// --columns chooses and orders the columns in CSV, quoting as before, and
// the results appended to a tag table; refused, it names the converter's own.
TEST(Cli, ColumnsChooseTheResults) {
    const CliRun csv = runCli({"--format", "csv", "--columns", "input,plc", "V1,0", "VW100"});
    EXPECT_EQ(csv.out, "input,plc\r\n\"V1,0\",\r\nVW100,VW100\r\n");
    const CliRun table = runCli({"--csv", scratchFile("columns.csv", "Name;Address\r\nPump;VW100\r\n"),
                                 "--column", "Address", "--columns", "offset,plc"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out, "Name;Address;offset;plc\r\nPump;VW100;50;VW100\r\n");
    // The window's headings, with the cells in the command line's words.
    const CliRun chinese =
        runCli({"--csv", scratchFile("columns.csv", "Name;Address\r\nPump;VW1000000\r\n"), "--column",
                "Address", "--columns", "offset,plc,error", "--headers", "zh"});
    EXPECT_EQ(chinese.out.substr(0, chinese.out.find("\r\n")), "Name;Address;协议地址;PLC 地址;错误");
    EXPECT_NE(chinese.out.find(";VW1000000;;;"), std::string::npos) << chinese.out;
    EXPECT_EQ(
        runCli({"--csv", scratchFile("columns.csv", "Address\r\n"), "--column", "Address", "--headers", "fr"})
            .status,
        2);
    const CliRun refused = runCli({"--columns", "plc,value", "VW100"});
    EXPECT_EQ(refused.err,
              "tarnovel-cli: --columns takes names from input, plc, table, reference, reference6, "
              "offset, offset_hex, count, bit, byte, read_fc, write_fc, warning, error, each once\n");
}

// --output gets what standard output would, and replaces an old file only
// once the new one is whole; the tag table itself is never the output.
struct OutputCase {
    std::string name;
    std::vector<std::string> args; // "@table" and "@out" stand for the two files
    int status;
    bool replaced; // else the old file is as it was
    std::string err;
};

class CliOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CliOutput, ReplacesTheFileOnlyWhenWhole) {
    const OutputCase &row = GetParam();
    const std::string table = scratchFile("output_table.csv", "Name,Address\nPump,VW100\nFan,bad\n");
    const std::string out = scratchFile("output_to_" + row.name + ".csv", "old\n");
    std::vector<std::string> args;
    std::vector<std::string> toStdout;
    for (const std::string &arg : row.args) {
        args.push_back(arg == "@table" ? table : arg == "@out" ? out : arg);
        if (arg != "--output" && arg != "@out") {
            toStdout.push_back(args.back());
        }
    }
    const CliRun run = runCli(args);
    EXPECT_EQ(run.status, row.status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
    EXPECT_EQ(readFile(out), row.replaced ? runCli(toStdout).out : "old\n");
    EXPECT_EQ(readFile(table), "Name,Address\nPump,VW100\nFan,bad\n");
    for (const auto &entry : std::filesystem::directory_iterator(fsPath(out).parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(fsPath(out).filename().string() + ".~"),
                  std::string::npos)
            << "left behind: " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliOutput,
    ::testing::Values(
        OutputCase{"table",
                   {"--csv", "@table", "--column", "Address", "--output", "@out"},
                   1,
                   true,
                   "1 of 2 rows failed"},
        OutputCase{"arguments", {"--format", "csv", "VW100", "V1.0", "--output", "@out"}, 0, true, ""},
        OutputCase{"unusable_header",
                   {"--csv", "@table", "--column", "Tag", "--output", "@out"},
                   2,
                   false,
                   "no column \"Tag\""},
        OutputCase{"the_table_itself",
                   {"--csv", "@table", "--column", "Address", "--output", "@table"},
                   2,
                   false,
                   "--output names the tag table itself"},
        OutputCase{
            "missing_folder", {"VW100", "--output", "no-such-folder/out.csv"}, 3, false, "cannot create"}),
    [](const auto &info) { return info.param.name; });

// --- Excel workbooks.

// Two sheets as Excel writes them: shared strings, a number cell, a row
// left out, a short row, a cell CSV must quote and a boolean.
std::string tagBook() {
    using namespace workbook_parts;
    const std::string pumps =
        worksheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
                  R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" t="s"><v>3</v></c></row>)"
                  R"(<row r="4"><c r="A4" t="s"><v>4</v></c><c r="B4"><v>40051</v></c></row>)"
                  R"(<row r="5"><c r="A5" t="s"><v>5</v></c><c r="B5" t="s"><v>6</v></c></row>)");
    const std::string valves = worksheet(
        R"(<row r="1"><c r="A1" t="s"><v>7</v></c><c r="B1" t="s"><v>8</v></c><c r="C1" t="s"><v>9</v></c></row>)"
        R"(<row r="2"><c r="A2" t="s"><v>10</v></c><c r="B2" t="s"><v>11</v></c></row>)"
        R"(<row r="3"><c r="A3" t="inlineStr"><is><t>x, "y"</t></is></c>)"
        R"(<c r="B3" t="inlineStr"><is><t>V100.0</t></is></c><c r="C3" t="b"><v>1</v></c></row>)");
    std::string strings;
    for (const char *text : {"Name", "Address", "Pump", "VW100", "Level", "Bad", "VW101", "名称", "地址",
                             "注释", "1号阀", "Q0.0"}) {
        strings += std::string("<si><t>") + text + "</t></si>";
    }
    return zipOf(workbookParts({{"Pumps", pumps}, {"阀门", valves}}, sharedStrings(strings)));
}

// The sheets as Excel saves them as CSV.
const std::string kPumpsCsv = "Name,Address\r\nPump,VW100\r\n\r\nLevel,40051\r\nBad,VW101\r\n";
const std::string kValvesCsv = "名称,地址,注释\r\n1号阀,Q0.0\r\n\"x, \"\"y\"\"\",V100.0,TRUE\r\n";

struct WorkbookCase {
    std::string name;
    std::vector<std::string> args; // after --csv FILE
    std::string twin;              // the sheet saved as CSV
};

void PrintTo(const WorkbookCase &c, std::ostream *out) {
    *out << c.name;
}

class CliWorkbook : public testing::TestWithParam<WorkbookCase> {};

// A sheet converts to what its CSV twin does, every option passed on alike;
// only the first failure is named by its row.
TEST_P(CliWorkbook, ConvertsAsItsCsvTwin) {
    const auto &c = GetParam();
    std::vector<std::string> book{"--csv", scratchFile(c.name + ".xlsx", tagBook())};
    std::vector<std::string> twin{"--csv", scratchFile(c.name + ".csv", c.twin)};
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        book.push_back(c.args[i]);
        if (c.args[i] == "--sheet") {
            book.push_back(c.args[++i]);
        } else {
            twin.push_back(c.args[i]);
        }
    }
    const CliRun fromBook = runCli(book);
    const CliRun fromTwin = runCli(twin);
    EXPECT_LT(fromBook.status, 2) << fromBook.err;
    EXPECT_EQ(fromBook.status, fromTwin.status) << fromBook.err;
    EXPECT_NE(fromBook.out, "");
    EXPECT_EQ(fromBook.out, fromTwin.out);
    std::string err = fromTwin.err;
    if (const auto line = err.rfind("on line "); line != std::string::npos) {
        err.replace(line, 8, "on row ");
    }
    EXPECT_EQ(fromBook.err, err);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, CliWorkbook,
    testing::Values(WorkbookCase{"first_sheet", {"--column", "Address"}, kPumpsCsv},
                    WorkbookCase{"sheet_by_name", {"--sheet", "阀门", "--column", "地址"}, kValvesCsv},
                    WorkbookCase{"type_column",
                                 {"--sheet", "阀门", "--column", "地址", "--type-column", "注释"},
                                 kValvesCsv},
                    WorkbookCase{"number_start_columns",
                                 {"--column", "2", "--start", "VB100", "--columns", "plc,reference,error"},
                                 kPumpsCsv},
                    WorkbookCase{"no_header_family",
                                 {"--sheet", "Pumps", "--no-header", "--column", "2", "--family", "s7-200"},
                                 kPumpsCsv}),
    [](const auto &info) { return info.param.name; });

// Without --sheet, an empty first sheet gives way to the first that holds
// a table, and the run says so; asked for by name, the empty sheet is read.
TEST(Cli, AnEmptyFirstSheetGivesWayToTheTable) {
    using namespace workbook_parts;
    const std::string book = scratchFile(
        "cover.xlsx",
        zipOf(workbookParts(
            {{"封面", worksheet(R"(<row r="1"><c r="A1" s="1"/></row>)")},
             {"说明", worksheet("")},
             {"Pumps",
              worksheet(inlineCell("Address") +
                        R"(<row r="2"><c r="A2" t="inlineStr"><is><t>VW100</t></is></c></row>)")}})));
    const CliRun chosen = runCli({"--csv", book, "--column", "Address", "--columns", "plc"});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(chosen.out, "Address,plc\r\nVW100,VW100\r\n");
    EXPECT_TRUE(
        chosen.err.starts_with("tarnovel-cli: sheets \"封面\", \"说明\" are empty; using sheet \"Pumps\"\n"))
        << chosen.err;
    const CliRun named =
        runCli({"--csv", book, "--sheet", "说明", "--column", "Address", "--columns", "plc"});
    EXPECT_NE(named.status, 0);
    EXPECT_EQ(named.err, "tarnovel-cli: the tag table is empty: it has no header row\n");
}

// --bom puts a UTF-8 BOM in front of the CSV that would be written without
// it, once; a .csv file of non-ASCII text written without one is warned of.
struct BomCase {
    std::string name;
    std::string table;
    std::vector<std::string> args; // after --csv TABLE --column Address; "@out" for a .csv file
    bool bomAdded;                 // else the bytes are those without --bom
    bool warned;
};

void PrintTo(const BomCase &c, std::ostream *out) {
    *out << c.name;
}

class CliBom : public testing::TestWithParam<BomCase> {};

TEST_P(CliBom, WritesItOnceAndWarnsWithoutIt) {
    const auto &c = GetParam();
    const std::string table =
        scratchFile("bom_" + c.name + (c.table.starts_with("PK") ? ".xlsx" : ".csv"), c.table);
    const std::string out = scratchPath("bom_" + c.name + "_out.csv");
    std::vector<std::string> args{"--csv", table, "--column", "Address"};
    std::vector<std::string> plain = args;
    bool toFile = false;
    for (const std::string &arg : c.args) {
        toFile = toFile || arg == "@out";
        args.push_back(arg == "@out" ? out : arg);
        if (arg != "--bom" && arg != "--output" && arg != "@out") {
            plain.push_back(arg);
        }
    }
    const CliRun run = runCli(args);
    const CliRun without = runCli(plain);
    ASSERT_EQ(run.status, without.status) << run.err;
    const std::string written = toFile ? readFile(out) : run.out;
    EXPECT_EQ(written, (c.bomAdded ? "\xEF\xBB\xBF" : "") + without.out);
    const std::string warning = "tarnovel-cli: warning: " + out +
                                " holds non-ASCII text without a BOM; Excel on Chinese Windows shows it "
                                "garbled; add --bom\n";
    EXPECT_EQ(run.err, (c.warned ? warning : "") + without.err);
}

const std::string kAsciiTable = "Name,Address\nPump,VW100\n";
const std::string kChineseTable = "名称,Address\n泵,VW100\n";

INSTANTIATE_TEST_SUITE_P(
    Excel, CliBom,
    testing::Values(
        BomCase{"to_stdout", kAsciiTable, {"--bom"}, true, false},
        BomCase{"to_file", kChineseTable, {"--bom", "--output", "@out"}, true, false},
        BomCase{"table_with_its_own", "\xEF\xBB\xBF" + kChineseTable, {"--bom"}, false, false},
        BomCase{"workbook", tagBook(), {"--bom", "--output", "@out"}, true, false},
        BomCase{"failed_rows", "Address\nbad\nVW0\n", {"--bom", "--output", "@out"}, true, false},
        BomCase{"chinese_headings", kAsciiTable, {"--headers", "zh", "--output", "@out"}, false, true},
        BomCase{"chinese_file", kChineseTable, {"--output", "@out"}, false, true},
        BomCase{"ascii_file", kAsciiTable, {"--output", "@out"}, false, false},
        BomCase{"chinese_to_stdout", kChineseTable, {}, false, false},
        BomCase{"own_bom_file", "\xEF\xBB\xBF" + kChineseTable, {"--output", "@out"}, false, false}),
    [](const auto &info) { return info.param.name; });

#ifndef _WIN32
// An independent reader: openpyxl sees the table's cells with their kinds
// and the results as text cells, from a workbook and from a CSV table.
TEST(Cli, OutputXlsxKeepsTheCellsAndWritesTheResultsAsText) {
    // Debian's python3, which python3-openpyxl is for, whatever else is on PATH.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3-openpyxl is not installed: apt-get install python3-openpyxl";
    }
    const std::string script = scratchFile("cells.py", R"(import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(sheet.title)
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            print(cell.coordinate, cell.data_type, repr(cell.value), cell.number_format)
)");
    const struct {
        std::string table;
        std::string output;
        int status;
        std::string cells;
    } rows[] = {
        {scratchFile("to_xlsx.xlsx", tagBook()), "from_book.xlsx", 1,
         "Pumps\nA1 s 'Name' General\nB1 s 'Address' General\nC1 s 'plc' @\nD1 s 'reference' @\n"
         "A2 s 'Pump' General\nB2 s 'VW100' General\nC2 s 'VW100' @\nD2 s '40051' @\n"
         "A4 s 'Level' General\nB4 n 40051 General\nC4 s 'VW100' @\nD4 s '40051' @\n"
         "A5 s 'Bad' General\nB5 s 'VW101' General\n"},
        {scratchFile("to_xlsx.csv", "Name;Address\r\nPump;00014\r\n"), "from_csv.XLSX", 0,
         "Sheet1\nA1 s 'Name' General\nB1 s 'Address' General\nC1 s 'plc' @\nD1 s 'reference' @\n"
         "A2 s 'Pump' General\nB2 s '00014' General\nC2 s 'Q1.5' @\nD2 s '00014' @\n"},
    };
    for (const auto &row : rows) {
        const std::string out = scratchPath(row.output);
        // A new workbook: a workbook's own is kept whole without it.
        const CliRun run = runCli({"--csv", row.table, "--column", "Address", "--columns", "plc,reference",
                                   "--new-workbook", "--output", out});
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_EQ(run.out, "");
        const std::string cells = scratchPath("cells.txt");
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + out + "' > '" + cells + "'").c_str()),
                  0)
            << row.output;
        EXPECT_EQ(readFile(cells), row.cells) << row.output;
    }
}
#endif

// A table that cannot be read, or written as a workbook: a message, a
// status, and nothing changed on disk.
struct RefusedCase {
    std::string name;
    std::string table; // its file name
    std::function<std::string()> bytes;
    std::vector<std::string> args; // "@table" stands for the table; --output follows
    int status;
    std::string says;
    std::string output = "out.xlsx"; // "@table" for the table itself
};

void PrintTo(const RefusedCase &c, std::ostream *out) {
    *out << c.name;
}

class CliRefusedTable : public testing::TestWithParam<RefusedCase> {};

TEST_P(CliRefusedTable, SaysWhyAndChangesNothing) {
    const auto &c = GetParam();
    const std::string bytes = c.bytes();
    const std::string table = scratchFile("refused_" + c.name + "_" + c.table, bytes);
    const std::string out = c.output == "@table" ? table : scratchPath("refused_" + c.name + "_" + c.output);
    std::vector<std::string> args{"--csv", table};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--output", out});
    const CliRun run = runCli(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(readFile(table), bytes);
    const auto name = fsPath(out).filename().string();
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(fsPath(out).parent_path(), ignored)) {
        if (out != table) {
            EXPECT_NE(entry.path().filename().string().rfind(name, 0), 0u) << "left behind: " << entry.path();
        }
    }
}

const std::vector<std::string> kByAddress = {"--column", "Address"};

INSTANTIATE_TEST_SUITE_P(
    Tables, CliRefusedTable,
    testing::Values(
        RefusedCase{"not_a_zip", "cut.xlsx", [] { return tagBook().substr(0, 200); }, kByAddress, 3,
                    "is no Excel workbook: it starts as a zip archive does, but is damaged or cut short"},
        RefusedCase{"zip_without_workbook", "parts.xlsx",
                    [] {
                        using namespace workbook_parts;
                        return zipOf(without(workbookParts({{"S", worksheet("")}}), "xl/workbook.xml"));
                    },
                    kByAddress, 3, "is a zip archive but no Excel workbook (.xlsx)"},
        // 64 MiB of blanks deflate to about 65 KB: far past what the reader lets a part inflate to.
        RefusedCase{"zip_bomb", "bomb.xlsx",
                    [] {
                        using namespace workbook_parts;
                        return oneSheet(inlineCell("Address") + std::string(std::size_t{64} << 20, ' '));
                    },
                    kByAddress, 3, "inflates far beyond its size, as a zip bomb does"},
        RefusedCase{"cell_too_long", "long.xlsx",
                    [] {
                        using namespace workbook_parts;
                        return oneSheet(inlineCell(std::string(32768, 'x')));
                    },
                    kByAddress, 3, "has a cell longer than Excel's 32767 characters at row 1 of sheet \"S\""},
        RefusedCase{"unknown_sheet",
                    "book.xlsx",
                    tagBook,
                    {"--sheet", "Valves", "--column", "Address"},
                    2,
                    "the workbook has no sheet \"Valves\"; its sheets are \"Pumps\", \"阀门\""},
        RefusedCase{"sheet_of_a_csv_table",
                    "tags.csv",
                    [] { return kPumpsCsv; },
                    {"--sheet", "Pumps", "--column", "Address"},
                    2,
                    "is a CSV table, not an Excel workbook: it has no sheets for --sheet"},
        RefusedCase{"delimiter_for_a_workbook",
                    "book.xlsx",
                    tagBook,
                    {"--column", "Address", "--delimiter", ";"},
                    2,
                    "is an Excel workbook: --delimiter and --encoding are for CSV tables"},
        RefusedCase{"xlsx_that_is_no_zip", "text.xlsx", [] { return kPumpsCsv; }, kByAddress, 3,
                    "is no Excel workbook: it is not a zip archive, as every .xlsx file is"},
        RefusedCase{"csv_cell_too_long", "long.csv",
                    [] { return "Name,Address\nPump," + std::string(5000, 'V') + "\n"; }, kByAddress, 3,
                    "line 2 of the tag table has a cell longer than 4096 bytes"},
        // A new workbook of the sheet alone must not take its own workbook's place.
        RefusedCase{"workbook_itself",
                    "book.xlsx",
                    tagBook,
                    {"--column", "Address", "--new-workbook"},
                    2,
                    "--output names the tag table itself",
                    "@table"},
        RefusedCase{"missing_folder", "book.xlsx", tagBook, kByAddress, 3, "cannot write ",
                    "no-such-folder/out.xlsx"},
        RefusedCase{"macros_kept_whole", "book.xlsx",
                    [] {
                        using namespace workbook_parts;
                        auto parts = workbookParts({{"S", worksheet(inlineCell("Address"))}});
                        parts.push_back({"xl/vbaProject.bin", "macros"});
                        return zipOf(parts);
                    },
                    kByAddress, 3,
                    "whole: it holds macros, which a .xlsx workbook does not carry; --new-workbook writes "
                    "the tag sheet alone to a new workbook",
                    "@table"}),
    [](const auto &info) { return info.param.name; });

// A workbook's parts, inflated, in the zip's order.
std::vector<std::pair<std::string, std::string>> partsOf(const std::string &path) {
    std::vector<std::pair<std::string, std::string>> parts;
    unzFile zip = unzOpen64(path.c_str());
    for (int at = zip != nullptr ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE; at == UNZ_OK;
         at = unzGoToNextFile(zip)) {
        char name[256] = {};
        unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string bytes;
        char buffer[4096];
        int read = 0;
        unzOpenCurrentFile(zip);
        while ((read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(read));
        }
        unzCloseCurrentFile(zip);
        parts.emplace_back(name, bytes);
    }
    unzClose(zip);
    return parts;
}

// Saved over itself, a workbook keeps its other parts byte for byte, and
// its tag sheet gains the results right of its columns, headed as the
// window heads them for --headers zh.
TEST(Cli, SavesAWorkbookOverItselfKeptWhole) {
    const std::string book = scratchFile("kept_whole.xlsx", tagBook());
    const auto before = partsOf(book);
    const CliRun run = runCli({"--csv", book, "--sheet", "阀门", "--column", "地址", "--columns",
                               "plc,reference", "--headers", "zh", "--output", book});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const auto after = partsOf(book);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        if (before[i].first != "xl/worksheets/sheet2.xml") {
            EXPECT_EQ(after[i].second, before[i].second) << before[i].first;
        }
    }
    const auto sheet = std::find_if(after.begin(), after.end(), [](const auto &part) {
        return part.first == "xl/worksheets/sheet2.xml";
    });
    ASSERT_NE(sheet, after.end());
    for (const char *piece :
         {R"(<c r="C1" t="s"><v>9</v></c><c r="D1" t="inlineStr"><is><t>PLC 地址</t></is></c>)"
          R"(<c r="E1" t="inlineStr"><is><t>5位地址</t></is></c></row>)",
          R"(<c r="B2" t="s"><v>11</v></c><c r="D2" t="inlineStr"><is><t>Q0.0</t></is></c>)"
          R"(<c r="E2" t="inlineStr"><is><t>00001</t></is></c></row>)",
          R"(<c r="C3" t="b"><v>1</v></c><c r="D3" t="inlineStr"><is><t>V100.0</t></is></c>)"}) {
        EXPECT_NE(sheet->second.find(piece), std::string::npos) << piece << "\nin " << sheet->second;
    }
}

// A formula without a cached value in the address or type column is said
// on its row, not read as a blank.
TEST(Cli, AFormulaWithoutItsValueIsWarnedOf) {
    using namespace workbook_parts;
    const auto inlineAt = [](const std::string &ref, const std::string &text) {
        return R"(<c r=")" + ref + R"(" t="inlineStr"><is><t>)" + text + "</t></is></c>";
    };
    const std::string book = scratchFile(
        "formulas.xlsx", oneSheet(R"(<row r="1">)" + inlineAt("A1", "Address") + inlineAt("B1", "Type") +
                                  R"(</row><row r="2"><c r="A2"><f>C9</f></c></row><row r="3">)" +
                                  inlineAt("A3", "VW100") + R"(<c r="B3"><f>C9</f></c></row>)"));
    const CliRun run =
        runCli({"--csv", book, "--column", "Address", "--type-column", "Type", "--columns", "plc,warning"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string warning = "a formula in this row's address or type column has no cached value: "
                                "recalculate the workbook in Excel and save it";
    EXPECT_EQ(run.out, "Address,Type,plc,warning\r\n,,," + warning + "\r\nVW100,,VW100," + warning + "\r\n");
}

TEST(Cli, OutputXlsxOnlyOfATagTable) {
    const std::string out = scratchPath("arguments.xlsx");
    const CliRun run = runCli({"VW100", "--output", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tarnovel-cli: --output writes a workbook (.xlsx) only of a tag table (--csv)\n");
    EXPECT_FALSE(std::filesystem::exists(fsPath(out)));
}

#ifndef _WIN32
// A device is written as it is, never replaced; a link keeps pointing at
// the file it names, which gets the output.
TEST(Cli, OutputToADeviceOrThroughALink) {
    const CliRun full = runCli({"VW100", "--output", "/dev/full"});
    EXPECT_EQ(full.status, 3);
    EXPECT_EQ(full.err, "tarnovel-cli: cannot write the output: No space left on device\n");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    const std::string target = scratchFile("output_target.csv", "old\n");
    const std::string link = scratchPath("output_link.csv");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
    EXPECT_EQ(runCli({"--format", "csv", "VW100", "--output", link}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), runCli({"--format", "csv", "VW100"}).out);
}
#endif

#ifndef _WIN32
// TIA Portal's PLC tag export, made by another writer from its documented
// columns: Logical Address and Data Type convert and type every tag.
TEST(Cli, TiaTagExportConvertsWithTheFamilyAndTheArea) {
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3-openpyxl is not installed: apt-get install python3-openpyxl";
    }
    const std::string book = scratchPath("PLCTags.xlsx");
    const std::string script = scratchFile("plc_tags.py", R"(import sys, openpyxl
book = openpyxl.Workbook()
sheet = book.active
sheet.title = "PLC Tags"
sheet.append(["Name", "Path", "Data Type", "Logical Address", "Comment", "Hmi Visible", "Hmi Accessible"])
for row in [["Start", "Default tag table", "Bool", "%I0.0", "start button"],
            ["Speed", "Default tag table", "Real", "%DB10.DBD8", ""],
            ["Total", "Default tag table", "LReal", "%DB10.DBD12", ""],
            ["Level", "Default tag table", "Int", "%IW64", ""],
            ["Out", "Default tag table", "Word", "%QW0", ""],
            ["Opt", "Default tag table", "Int", "", "tag of an optimized DB"]]:
    sheet.append(row + ["True", "True"])
book.save(sys.argv[1])
)");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + book + "'").c_str()), 0);
    const CliRun run =
        runCli({"--csv", book, "--column", "Logical Address", "--type-column", "Data Type", "--family",
                "s7-1200", "--start", "DB10.DBW0", "--columns", "plc,reference,count,error"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(
        run.out,
        "Name,Path,Data Type,Logical Address,Comment,Hmi Visible,Hmi Accessible,plc,reference,count,error\r\n"
        "Start,Default tag table,Bool,%I0.0,start button,True,True,%I0.0,10001,1,\r\n"
        "Speed,Default tag table,Real,%DB10.DBD8,,True,True,%DB10.DBD8,40005,2,\r\n"
        "Total,Default tag table,LReal,%DB10.DBD12,,True,True,%DB10.DBD12,40007,4,\r\n"
        "Level,Default tag table,Int,%IW64,,True,True,%IW64,30033,1,\r\n"
        "Out,Default tag table,Word,%QW0,,True,True,,,,MB_SERVER maps outputs as coils only: read Q0.0 or "
        "QB0\r\n"
        "Opt,Default tag table,Int,,tag of an optimized DB,True,True,,,,\r\n");
}
#endif

} // namespace
