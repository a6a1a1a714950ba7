// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// tarnovel-cli read against a slave laid out like the PLC's, on 127.0.0.1
// and over a pseudo-terminal: decoding, grouping, and every way a read fails.
#include "plc_link/read_plan.h"
#include "tests/cli_runner.h"
#include "tests/plc_test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using cli_runner::runCli;
using Behaviour = PlcTestServer::Behaviour;

// V memory from VB100, the I/O images and two analogue inputs.
PlcTestServer::Memory plcMemory() {
    PlcTestServer::Memory memory;
    memory.start = 100;
    const std::uint8_t v[] = {0x81, 200, 0xFF, 0xFE, 0x00, 0x01, 0x86, 0xA0, 0x3F, 0xC0, 0x00, 0x00};
    std::copy(std::begin(v), std::end(v), memory.v.begin() + 100);
    memory.q[13] = 1; // Q1.5
    memory.i[3] = 1;  // I0.3
    memory.aiw[2] = 0x7FFF;
    memory.aiw[3] = 0x8000;
    // VD112 REAL 100.0, VD116 REAL -12.5, VD120 DWORD 2^31 + 1, VD124 DINT -100000
    const std::uint8_t typed[] = {0x42, 0xC8, 0x00, 0x00, 0xC1, 0x48, 0x00, 0x00,
                                  0x80, 0x00, 0x00, 0x01, 0xFF, 0xFE, 0x79, 0x60};
    std::copy(std::begin(typed), std::end(typed), memory.v.begin() + 112);
    return memory;
}

// A JSON row's value as "INT -2", or a VD without a type as "dint 1 real 1.4e-45".
std::string shownValue(const nlohmann::json &row) {
    if (row.contains("dint")) {
        return "dint " + row["dint"].dump() + " real " + row["real"].dump();
    }
    return row["type"].get<std::string>() + " " + row["value"].dump();
}

// Each row of the JSON output as "input: type value [raw]", or "input: error".
std::vector<std::string> rows(const std::string &json) {
    std::vector<std::string> shown;
    for (const auto &row : nlohmann::json::parse(json)) {
        shown.push_back(row["input"].get<std::string>() + ": " +
                        (row["error"].is_null() ? shownValue(row) + " [" + row["raw"].get<std::string>() + "]"
                                                : row["error"].get<std::string>()));
    }
    return shown;
}

const std::vector<std::string> kAreas = {"V100.0", "V100.1", "V100.7", "VB101", "VW102",
                                         "VD104",  "VD108",  "40002",  "Q1.5",  "I0.3",
                                         "I0.4",   "AIW4",   "AIW6",   "IB0",   "QB1"};
const std::vector<std::string> kDecoded = {"V100.0: BOOL true [0x81C8]",
                                           "V100.1: BOOL false [0x81C8]",
                                           "V100.7: BOOL true [0x81C8]",
                                           "VB101: BYTE 200 [0x81C8]",
                                           "VW102: INT -2 [0xFFFE]",
                                           "VD104: dint 100000 real 1.4013e-40 [0x0001 0x86A0]",
                                           "VD108: dint 1069547520 real 1.5 [0x3FC0 0x0000]",
                                           "40002: INT -2 [0xFFFE]",
                                           "Q1.5: BOOL true [0x1]",
                                           "I0.3: BOOL true [0x1]",
                                           "I0.4: BOOL false [0x0]",
                                           "AIW4: INT 32767 [0x7FFF]",
                                           "AIW6: INT -32768 [0x8000]",
                                           "IB0: BYTE 8 [0x08]",
                                           "QB1: BYTE 32 [0x20]"};

std::vector<std::string> readArgs(const std::vector<std::string> &link,
                                  const std::vector<std::string> &addresses) {
    std::vector<std::string> args{"read", "--format", "json", "--start", "VB100"};
    args.insert(args.end(), link.begin(), link.end());
    args.insert(args.end(), addresses.begin(), addresses.end());
    return args;
}

struct LinkCase {
    std::string name;
    Behaviour behaviour;
    std::string link;  // tcp, tcp6 or rtu
    std::string stray; // what --stats says of stray bytes, or nothing
};

void PrintTo(const LinkCase &c, std::ostream *out) {
    *out << c.name;
}

class PlcReadLinks : public testing::TestWithParam<LinkCase> {};

// Every area decodes to what the memory holds, one request a table: the V
// addresses share registers, the bits a byte. A slave that pads its
// replies costs nothing: the padding is dropped before the next request.
TEST_P(PlcReadLinks, EveryAreaDecodesToWhatTheMemoryHolds) {
    const auto &c = GetParam();
    PlcTestServer server(plcMemory(), c.behaviour);
    std::vector<std::string> link = {"--rtu", "", "--timeout", "2000"};
    if (c.link == "rtu") {
        link[1] = server.startRtu();
    } else {
        link = {"--tcp", c.link == "tcp6" ? server.startTcp6() : server.startTcp()};
    }
    if (link[1].empty()) {
        GTEST_SKIP() << "no " << c.link << " on this machine";
    }
    link.push_back("--stats");
    const auto run = runCli(readArgs(link, kAreas));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(rows(run.out), kDecoded);
    EXPECT_EQ(server.requests(3), 1);
    EXPECT_EQ(server.requests(1), 1);
    EXPECT_EQ(server.requests(2), 1);
    EXPECT_EQ(server.requests(4), 1);
    EXPECT_EQ(server.otherRequests(), 0);
    const auto stray = run.err.find("stray bytes dropped");
    EXPECT_EQ(stray == std::string::npos ? "" : run.err.substr(run.err.rfind('\n', stray) + 1), c.stray)
        << run.err;
}

const std::string kSixStray = "tarnovel-cli: 6 stray bytes dropped: they came before a request was sent\n";

INSTANTIATE_TEST_SUITE_P(Links, PlcReadLinks,
                         testing::Values(LinkCase{"tcp", Behaviour::Plc, "tcp", ""},
                                         LinkCase{"tcp_ipv6", Behaviour::Plc, "tcp6", ""},
                                         LinkCase{"rtu", Behaviour::Plc, "rtu", ""},
                                         LinkCase{"padded_tcp", Behaviour::PaddedReplies, "tcp", kSixStray},
                                         LinkCase{"padded_rtu", Behaviour::PaddedReplies, "rtu", kSixStray}),
                         [](const auto &info) { return info.param.name; });

// 120 registers make one request; the 121st needs another.
TEST(PlcRead, RequestsGroupUpToTheSlaveLibrarysLimit) {
    PlcTestServer one(plcMemory(), Behaviour::Plc);
    EXPECT_EQ(runCli(readArgs({"--tcp", one.startTcp()}, {"VW100", "VW338"})).status, 0);
    EXPECT_EQ(one.requests(3), 1);
    PlcTestServer two(plcMemory(), Behaviour::Plc);
    EXPECT_EQ(runCli(readArgs({"--tcp", two.startTcp()}, {"VW100", "VW340", "VW102"})).status, 0);
    EXPECT_EQ(two.requests(3), 2);
}

TEST(PlcRead, ExceptionRepliesNameTheLikelyCause) {
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const auto run = runCli(readArgs({"--tcp", server.startTcp()}, {"VW102", "VW2100", "Q40.0"}));
    EXPECT_EQ(run.status, 1);
    const auto shown = rows(run.out);
    ASSERT_EQ(shown.size(), 3U);
    EXPECT_EQ(shown[0], "VW102: INT -2 [0xFFFE]"); // what could be read is still printed
    EXPECT_EQ(shown[1], "VW2100: exception 02 (illegal data address): likely beyond MaxHold, or the start "
                        "address (HoldStart) differs from --start");
    EXPECT_EQ(shown[2], "Q40.0: exception 02 (illegal data address): likely beyond MaxIQ");
    EXPECT_NE(run.err.find("reading hr 1000-1000: exception 02"), std::string::npos) << run.err;
}

struct LinkFailureCase {
    std::string name;
    Behaviour behaviour;
    std::string error;
    bool rtu = false;
};

void PrintTo(const LinkFailureCase &c, std::ostream *out) {
    *out << c.name;
}

class PlcReadFailure : public testing::TestWithParam<LinkFailureCase> {};

const std::string kNoAnswer =
    "no answer within 300 ms: check --unit and that the slave is configured for this address";

// Each failure is named for what it is, on every row of its request, and
// ends within the timeout: a slave that drips its reply too.
TEST_P(PlcReadFailure, EndsWithinTheTimeout) {
    const auto &c = GetParam();
    PlcTestServer server(plcMemory(), c.behaviour);
    const std::vector<std::string> link = {c.rtu ? "--rtu" : "--tcp",
                                           c.rtu ? server.startRtu() : server.startTcp()};
    const auto run = runCli(readArgs({link[0], link[1], "--timeout", "300"}, {"VW102", "VD104"}));
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_EQ(run.status, 1);
    // From the request's arrival, not the program's start: a hang, or a
    // wait for each dripped byte (4 s and more), passes this bound.
    const auto requested = server.firstRequestAt();
    ASSERT_TRUE(requested.has_value());
    EXPECT_LT(ended - *requested, std::chrono::milliseconds(2500));
    EXPECT_EQ(rows(run.out), (std::vector<std::string>{"VW102: " + c.error, "VD104: " + c.error}));
    EXPECT_EQ(server.requests(3), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Links, PlcReadFailure,
    testing::Values(
        LinkFailureCase{"never_answers", Behaviour::Silent, kNoAnswer},
        LinkFailureCase{"drip", Behaviour::Drip, "the reply was not complete within 300 ms"},
        LinkFailureCase{"drip_rtu", Behaviour::Drip, "the reply was not complete within 300 ms", true},
        LinkFailureCase{"closes_mid_reply", Behaviour::CloseMidReply,
                        "the PLC closed the connection before its reply was complete"},
        LinkFailureCase{"wrong_unit", Behaviour::WrongUnit,
                        "a reply from another slave: unit 2, where --unit is 1"},
        LinkFailureCase{"wrong_unit_rtu", Behaviour::WrongUnit,
                        "a reply from another slave: unit 2, where --unit is 1", true},
        LinkFailureCase{"wrong_transaction", Behaviour::WrongTransaction,
                        "a reply to another request: transaction id 2, where 1 was sent"},
        LinkFailureCase{"wrong_function", Behaviour::WrongFunction,
                        "a reply with function code 04, where 03 was sent"},
        LinkFailureCase{"wrong_function_rtu", Behaviour::WrongFunction,
                        "a reply with function code 04, where 03 was sent", true},
        LinkFailureCase{"protocol_id_1", Behaviour::ProtocolId1,
                        "not a Modbus reply: protocol id 1, where Modbus has 0"},
        LinkFailureCase{"length_field_short", Behaviour::LengthFieldShort,
                        "a malformed reply: its length field says 8 bytes, its contents 9"},
        LinkFailureCase{"byte_count_too_large", Behaviour::ByteCountTooLarge,
                        "a malformed reply: 8 data bytes, where 6 were asked for"},
        LinkFailureCase{"byte_count_too_large_rtu", Behaviour::ByteCountTooLarge,
                        "a malformed reply: 8 data bytes, where 6 were asked for", true},
        LinkFailureCase{"short_reply", Behaviour::ShortReply,
                        "a malformed reply: 4 data bytes, where 6 were asked for"},
        LinkFailureCase{"one_byte_too_long", Behaviour::WrongLength,
                        "a malformed reply: 5 data bytes, where 6 were asked for"},
        LinkFailureCase{"exception_01", Behaviour::Exception01,
                        "exception 01 (illegal function): the PLC does not take this function code"},
        LinkFailureCase{"exception_03", Behaviour::Exception03,
                        "exception 03 (illegal data value): the request's count is out of range"},
        LinkFailureCase{"exception_04", Behaviour::Exception04, "exception 04 (slave device failure)"},
        LinkFailureCase{"exception_00", Behaviour::Exception00,
                        "exception 00 (not a defined exception code)"},
        LinkFailureCase{"exception_09", Behaviour::Exception09,
                        "exception 09 (not a defined exception code)"}),
    [](const auto &info) { return info.param.name; });

struct EdgeCase {
    std::string name;
    std::vector<std::string> addresses;
    std::vector<std::string> rows;
};

void PrintTo(const EdgeCase &c, std::ostream *out) {
    *out << c.name;
}

class PlcReadEdge : public testing::TestWithParam<EdgeCase> {};

const std::string kPastMaxHold =
    "exception 02 (illegal data address): likely beyond MaxHold, or the start address "
    "(HoldStart) differs from --start";

// Probing the end of the mapped range: an address the slave refuses spoils
// none that it can read, and a VD is read whole or not at all. The slave
// maps VB100 to VB2099 (MaxHold 1000), Q0.0 to Q31.7 and AIW0 to AIW110.
TEST_P(PlcReadEdge, EveryReadableAddressIsRead) {
    const auto &c = GetParam();
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const auto run = runCli(readArgs({"--tcp", server.startTcp()}, c.addresses));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(rows(run.out), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PlcReadEdge,
    testing::Values(
        EdgeCase{"VW100 VW2098 VW2100",
                 {"VW100", "VW2098", "VW2100"},
                 {"VW100: INT -32312 [0x81C8]", "VW2098: INT 0 [0x0000]", "VW2100: " + kPastMaxHold}},
        EdgeCase{
            "Q31.7 Q32.0",
            {"Q31.7", "Q32.0"},
            {"Q31.7: BOOL false [0x0]", "Q32.0: exception 02 (illegal data address): likely beyond MaxIQ"}},
        EdgeCase{
            "AIW110 AIW112",
            {"AIW110", "AIW112"},
            {"AIW110: INT 0 [0x0000]", "AIW112: exception 02 (illegal data address): likely beyond MaxAI"}},
        // The VD's two registers would have fallen into two requests.
        EdgeCase{
            "VW1860 VD2098", {"VW1860", "VD2098"}, {"VW1860: INT 0 [0x0000]", "VD2098: " + kPastMaxHold}},
        EdgeCase{"address of 4097 bytes",
                 {"VW" + std::string(4094, '0') + "1"},
                 {"VW" + std::string(62, '0') + ": longer than 4096 bytes"}}),
    [](const auto &info) {
        std::string name;
        for (const char c : info.param.name) {
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

// Noise before the first reply fails that request alone: the link starts
// afresh, and the next request is read. A name that cannot resolve says so
// (an invalid name: the resolver rejects it without asking a name server).
TEST(PlcRead, ALinkRecoversFromNoiseAndNamesAnUnresolvedHost) {
    PlcTestServer server(plcMemory(), Behaviour::StrayBytes);
    const auto run = runCli(readArgs({"--tcp", server.startTcp()}, {"VW100", "VW400"}));
    EXPECT_EQ(run.status, 1);
    const auto shown = rows(run.out);
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0], "VW100: a reply to another request: transaction id 57005, where 1 was sent");
    EXPECT_EQ(shown[1], "VW400: INT 0 [0x0000]");

    const auto unresolved = runCli(readArgs({"--tcp", "plc..invalid"}, {"VW100"}));
    EXPECT_EQ(rows(unresolved.out),
              std::vector<std::string>{"VW100: the host name does not resolve to an address: check --tcp"});
}

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string message; // part of what standard error says
};

void PrintTo(const UsageCase &c, std::ostream *out) {
    *out << c.name;
}

class PlcReadUsage : public testing::TestWithParam<UsageCase> {};

// Options read refuses: a usage error with nothing on standard output.
TEST_P(PlcReadUsage, IsRefused) {
    const auto &c = GetParam();
    const auto run = runCli(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_LT(run.err.size(), 400U) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, PlcReadUsage,
    testing::Values(
        UsageCase{"start_before_read",
                  {"--start", "VB100", "read", "--tcp", "127.0.0.1:1", "VW100"},
                  "--start goes after read"},
        UsageCase{"format_before_read",
                  {"--format", "csv", "read", "--tcp", "127.0.0.1:1", "VW100"},
                  "--format goes after read"},
        UsageCase{
            "baud_12345", {"read", "--rtu", "/dev/tarnovel-none", "--baud", "12345", "VW100"}, "115200"},
        UsageCase{"baud_0", {"read", "--rtu", "/dev/tarnovel-none", "--baud", "0", "VW100"}, "--baud"},
        UsageCase{"parity_with_tcp",
                  {"read", "--tcp", "127.0.0.1:1", "--parity", "N", "VW100"},
                  "it has no effect with --tcp"},
        UsageCase{"no_link", {"read", "VW100"}, "read needs either --tcp HOST[:PORT] or --rtu DEVICE"},
        UsageCase{"two_links", {"read", "--tcp", "h", "--rtu", "/dev/x", "VW100"}, "--rtu"},
        UsageCase{"port_99999", {"read", "--tcp", "127.0.0.1:99999", "VW100"}, "a port from 1 to 65535"},
        UsageCase{"port_65536", {"read", "--tcp", "127.0.0.1:65536", "VW100"}, "a port from 1 to 65535"},
        UsageCase{"port_0", {"read", "--tcp", "127.0.0.1:0", "VW100"}, "a port from 1 to 65535"},
        UsageCase{"interval_too_short",
                  {"read", "--tcp", "127.0.0.1:1", "--interval", "0.05", "VW100"},
                  "--interval: from 0.1 to 86400 seconds (a tenth of a second to a day), not 0.05"},
        UsageCase{"repeat_without_interval",
                  {"read", "--tcp", "127.0.0.1:1", "--repeat", "2", "VW100"},
                  "--interval"},
        UsageCase{"json_polled",
                  {"read", "--tcp", "127.0.0.1:1", "--interval", "1", "--format", "json", "VW100"},
                  "poll with --format jsonl"},
        UsageCase{"unknown_column",
                  {"read", "--tcp", "127.0.0.1:1", "--columns", "value,colour", "VW100"},
                  "--columns takes names from"},
        UsageCase{"timeout_0", {"read", "--tcp", "127.0.0.1:1", "--timeout", "0", "VW100"}, "--timeout"},
        UsageCase{"unit_248", {"read", "--tcp", "127.0.0.1:1", "--unit", "248", "VW100"}, "--unit"}),
    [](const auto &info) { return info.param.name; });

// A full disk under the output: the error is said, with the system's reason.
TEST(PlcRead, OutputFailureIsReported) {
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const std::string command = "'" + cli_runner::cliPath() + "' read --start VB100 --tcp " +
                                server.startTcp() + " VW100 > /dev/full 2> " +
                                cli_runner::scratchPath("full.err");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_NE(
        cli_runner::readFile(cli_runner::scratchPath("full.err")).find("cannot write the output: No space"),
        std::string::npos);
}

TEST(PlcRead, PortWhereNothingListens) {
    // A port that was free a moment ago.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length), 0);
    close(probe);
    const auto run =
        runCli(readArgs({"--tcp", "127.0.0.1:" + std::to_string(ntohs(address.sin_port))}, {"VW102"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(rows(run.out),
              std::vector<std::string>{
                  "VW102: connection refused: nothing listens there, or the PLC's Modbus TCP server is off"});
    EXPECT_EQ(
        run.err.substr(0, run.err.find('\n')),
        "tarnovel-cli: cannot connect: connection refused: nothing listens there, or the PLC's Modbus TCP "
        "server is off");
}

TEST(PlcRead, MissingSerialDeviceAndHelp) {
    const auto missing = runCli(readArgs({"--rtu", "/dev/tarnovel-no-such-device"}, {"VW102"}));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(rows(missing.out),
              std::vector<std::string>{"VW102: no serial device /dev/tarnovel-no-such-device"});
    const auto help = runCli({"read", "--help"});
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')),
              "Reads PLC addresses from a live PLC over Modbus TCP or RTU.");
    EXPECT_NE(help.out.find("Read-only: it sends only the function codes 01 to 04"), std::string::npos);
}

// A type decides how the bits read: one value, a number in JSON, plain
// decimal in CSV, over TCP and RTU alike.
class PlcReadTyped : public testing::TestWithParam<bool> {};

// A slave of its own for each run: its serial line serves one master session.
std::vector<std::string> linkTo(PlcTestServer &server, bool rtu) {
    return rtu ? std::vector<std::string>{"--rtu", server.startRtu(), "--timeout", "2000"}
               : std::vector<std::string>{"--tcp", server.startTcp()};
}

TEST_P(PlcReadTyped, EachTypeDecodes) {
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const std::vector<std::string> link = linkTo(server, GetParam());
    const std::vector<std::string> addresses = {"VD112:REAL", "40009:Float", "VD120:DWORD", "VD124:DINT",
                                                "VB101:BYTE", "V100.0:BOOL", "VW102:WORD",  "VW102",
                                                "VD112",      "V100.0:REAL", "VW102:Foo"};
    const auto json = runCli(readArgs(link, addresses));
    EXPECT_EQ(json.status, 1) << json.err;
    const std::vector<std::string> expected = {"VD112:REAL: REAL 100.0 [0x42C8 0x0000]",
                                               "40009:Float: REAL -12.5 [0xC148 0x0000]",
                                               "VD120:DWORD: DWORD 2147483649 [0x8000 0x0001]",
                                               "VD124:DINT: DINT -100000 [0xFFFE 0x7960]",
                                               "VB101:BYTE: BYTE 200 [0x81C8]",
                                               "V100.0:BOOL: BOOL true [0x81C8]",
                                               "VW102:WORD: WORD 65534 [0xFFFE]",
                                               "VW102: INT -2 [0xFFFE]",
                                               "VD112: dint 1120403456 real 100.0 [0x42C8 0x0000]",
                                               "V100.0:REAL: the type does not fit the address: bits are "
                                               "BOOL; IB, QB and VB BYTE; VW and AIW INT or "
                                               "WORD; VD DWORD, DINT or REAL; a holding register's reference "
                                               "with a 32-bit type is the VD at its byte",
                                               "VW102:Foo: unknown data type \"Foo\": give BOOL, BYTE, WORD, "
                                               "INT, DWORD, DINT or REAL"};
    EXPECT_EQ(rows(json.out), expected);

    std::vector<std::string> csvArgs = {"read",      "--format",        "csv", "--start", "VB100",
                                        "--columns", "input,type,value"};
    PlcTestServer second(plcMemory(), Behaviour::Plc);
    const std::vector<std::string> secondLink = linkTo(second, GetParam());
    csvArgs.insert(csvArgs.end(), secondLink.begin(), secondLink.end());
    csvArgs.insert(csvArgs.end(), {"VD112:REAL", "VD116", "VD116:real", "VD124:DINT"});
    const auto csv = runCli(csvArgs);
    EXPECT_EQ(csv.out,
              "input,type,value\r\nVD112:REAL,REAL,100\r\nVD116,,\"DINT -1052246016, REAL -12.5\"\r\n"
              "VD116:real,REAL,-12.5\r\nVD124:DINT,DINT,-100000\r\n")
        << csv.err;
}

INSTANTIATE_TEST_SUITE_P(Links, PlcReadTyped, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "rtu" : "tcp"; });

// The S7-1200's map: MB_HOLD_REG in DB10 from the slave's first holding
// register, a REAL in a DBD and an LREAL in four registers, high word first.
TEST(PlcRead, S7_1200ReadsTheHoldAreaByType) {
    PlcTestServer::Memory memory = plcMemory();
    const std::uint8_t lreal[] = {0xC0, 0x5E, 0xDD, 0x2F, 0x1A, 0x9F, 0xBE, 0x77}; // -123.456
    std::copy(std::begin(lreal), std::end(lreal), memory.v.begin() + 128);
    PlcTestServer server(memory, Behaviour::Plc);
    const auto run = runCli({"read", "--format", "json", "--family", "s7-1200", "--start",
                             "P#DB10.DBX0.0 WORD 100", "--tcp", server.startTcp(), "%DB10.DBD12:Real",
                             "40007:Real", "%DB10.DBD28:LReal", "%DB10.DBW2", "%I0.3", "%DB11.DBW0"});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> expected = {
        "%DB10.DBD12:Real: REAL 100.0 [0x42C8 0x0000]",
        "40007:Real: REAL 100.0 [0x42C8 0x0000]",
        "%DB10.DBD28:LReal: LREAL -123.456 [0xC05E 0xDD2F 0x1A9F 0xBE77]",
        "%DB10.DBW2: INT -2 [0xFFFE]",
        "%I0.3: BOOL true [0x1]",
        "%DB11.DBW0: outside MB_HOLD_REG's area (%DB10.DBW0): only the area's own memory is a holding "
        "register"};
    EXPECT_EQ(rows(run.out), expected);
    EXPECT_EQ(server.requests(3), 1);
}

// A tag table comes back byte for byte with the read columns appended in
// its delimiter; blank rows stay, a row without an address gets empty cells.
TEST(PlcReadTable, KeepsEveryRecord) {
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const std::string table =
        "Name;Address;Type\r\nTemp;VD112;Float\r\n\r\nPump;VW102;\r\nNone;;\r\nLast;QB1;";
    const auto run = runCli({"read", "--tcp", server.startTcp(), "--start", "VB100", "--csv",
                             cli_runner::scratchFile("read_table.csv", table), "--column", "address",
                             "--type-column", "Type", "--columns", "plc,type,value"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Name;Address;Type;plc;type;value\r\nTemp;VD112;Float;VD112;REAL;100\r\n\r\n"
                       "Pump;VW102;;VW102;INT;-2\r\nNone;;;;;\r\nLast;QB1;;QB1;BYTE;32\r\n");
    EXPECT_EQ(server.requests(3), 1) << "the table's V addresses in one request";

    PlcTestServer second(plcMemory(), Behaviour::Plc);
    const auto lines = runCli({"read", "--tcp", second.startTcp(), "--start", "VB100", "--format", "jsonl",
                               "--columns", "input,value"},
                              "VW102\n\nQ1.5\n");
    EXPECT_EQ(lines.out, "{\"input\":\"VW102\",\"value\":-2}\n{\"input\":\"Q1.5\",\"value\":true}\n")
        << lines.err;
}

// A tarnovel-cli started in the background, its output into files.
struct Background {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

Background startCli(const std::vector<std::string> &args, const std::string &name) {
    Background run{-1, cli_runner::scratchPath(name + ".out"), cli_runner::scratchPath(name + ".err")};
    run.pid = fork();
    if (run.pid == 0) {
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        dup2(open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        dup2(open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        cli_runner::execCli(args);
    }
    return run;
}

// Waits for what the slave reports, at most long enough to catch a hang.
template <typename Seen> bool waitUntil(Seen seen) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Waits at most `limit` for it to end, then kills it; gives its exit status.
int waitFor(const Background &run, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(run.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::vector<std::string>> csvRows(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        std::vector<std::string> cells;
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // read's own CSV ends its records in CRLF
        }
        for (std::size_t from = 0;;) {
            const auto comma = line.find(',', from);
            cells.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
        rows.push_back(cells);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return rows;
}

// Three rounds: every address three times, each with a later time.
TEST(PlcReadPoll, ThreeRoundsGiveThreeTimes) {
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const auto run =
        runCli({"read", "--tcp", server.startTcp(), "--start", "VB100", "--format", "csv", "--columns",
                "time,input,value", "--interval", "0.1", "--repeat", "3", "VW102", "Q1.5"});
    EXPECT_EQ(run.status, 0) << run.err;
    const auto rows = csvRows(run.out);
    ASSERT_EQ(rows.size(), 7U) << run.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "input", "value"}));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][1], i % 2 == 1 ? "VW102" : "Q1.5");
        EXPECT_EQ(rows[i][2], i % 2 == 1 ? "-2" : "1");
        EXPECT_EQ(rows[i][0].size(), 29U) << rows[i][0]; // 2026-12-13T10:58:01.123+01:00
        if (i > 2) {
            EXPECT_LT(rows[i - 2][0], rows[i][0]);
        }
    }
}

// Ctrl+C while polling: the rows written are whole, the exit status says
// none failed. Signals reach only a program of this system, not one under Wine.
TEST(PlcPoll, InterruptLeavesWholeRows) {
    if (std::getenv("TARNOVEL_CLI_UNDER_TEST") != nullptr) {
        GTEST_SKIP();
    }
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const auto run = startCli({"read", "--tcp", server.startTcp(), "--format", "csv", "--interval", "1",
                               "VW102", "VD112:REAL", "I0.3"},
                              "interrupt");
    // In the pause after the second round: its requests seen, its rows written.
    ASSERT_TRUE(waitUntil([&] { return server.requests(2) >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(run.pid, SIGINT);
    EXPECT_EQ(waitFor(run, std::chrono::seconds(5)), 0);
    const auto rows = csvRows(cli_runner::readFile(run.outPath));
    ASSERT_GE(rows.size(), 4U);
    for (const auto &row : rows) {
        EXPECT_EQ(row.size(), rows[0].size());
    }
    EXPECT_EQ(cli_runner::readFile(run.outPath).back(), '\n');
}

// The slave goes away after the first round and comes back three rounds
// later: rows fail while it is away, values come again once it is back,
// and standard error says the loss once and the return once.
TEST(PlcPoll, SlaveAwayAndBack) {
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    server.goAwayAfter(1, 2);
    const auto run =
        startCli({"read", "--tcp", server.startTcp(), "--start", "VB100", "--format", "csv", "--columns",
                  "input,value,error", "--interval", "0.1", "--repeat", "8", "--timeout", "2000", "VW102"},
                 "away");
    EXPECT_EQ(waitFor(run, std::chrono::seconds(30)), 1);
    const auto rows = csvRows(cli_runner::readFile(run.outPath));
    ASSERT_EQ(rows.size(), 9U) << cli_runner::readFile(run.outPath);
    std::string shown; // one letter a round: v for a value, f for a failure
    for (std::size_t i = 1; i < rows.size(); ++i) {
        shown += rows[i][1] == "-2" ? 'v' : 'f';
    }
    EXPECT_EQ(shown, "vfffvvvv");
    EXPECT_EQ(cli_runner::readFile(run.errPath),
              "tarnovel-cli: reading hr 1-1: the PLC closed the connection before its reply was complete\n"
              "tarnovel-cli: connection restored after 3 rounds\n"
              "tarnovel-cli: 3 of 8 rows could not be read\n");
}

// A range the slave refuses is split once, said once, and planned around
// in later rounds: VW2098 is read alone from the second round on.
TEST(PlcPoll, RefusedRangeSaidOnceAndPlannedAround) {
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const auto run =
        runCli({"read", "--tcp", server.startTcp(), "--start", "VB100", "--format", "csv", "--columns",
                "input,value,error", "--interval", "0.1", "--repeat", "3", "VW2098", "VW2100"});
    EXPECT_EQ(run.status, 1);
    const auto rows = csvRows(run.out);
    ASSERT_EQ(rows.size(), 7U) << run.out;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][1], i % 2 == 1 ? "0" : "") << run.out;
    }
    EXPECT_EQ(server.requests(3), 3 + 1 + 1) << "the first round splits, the later ones do not";
    EXPECT_EQ(run.err, "tarnovel-cli: reading hr 1000-1000: " + kPastMaxHold +
                           "\ntarnovel-cli: 3 of 6 rows could not be read\n");
}

// Ctrl+C while a request waits for a reply that never comes ends the wait
// at once, not after --timeout, and the exit status says a read failed.
TEST(PlcPoll, InterruptEndsAnUnansweredWait) {
    if (std::getenv("TARNOVEL_CLI_UNDER_TEST") != nullptr) {
        GTEST_SKIP();
    }
    PlcTestServer server(plcMemory(), Behaviour::Silent);
    const auto run =
        startCli({"read", "--tcp", server.startTcp(), "--start", "VB100", "--timeout", "60000", "VW102"},
                 "unanswered");
    ASSERT_TRUE(waitUntil([&] { return server.requests(3) >= 1; }));
    kill(run.pid, SIGINT);
    EXPECT_EQ(waitFor(run, std::chrono::seconds(20)), 1); // a hang lasts the minute of --timeout
    EXPECT_EQ(cli_runner::readFile(run.outPath), "");
    EXPECT_EQ(cli_runner::readFile(run.errPath),
              "tarnovel-cli: reading hr 1-1: stopped before its reply came\n");
}

struct ZoneCase {
    std::string name;
    std::string tz;     // POSIX: the name, then the offset west of UTC
    std::string offset; // as the time column ends
};

void PrintTo(const ZoneCase &c, std::ostream *out) {
    *out << c.name;
}

class PlcReadTime : public testing::TestWithParam<ZoneCase> {};

// The time column carries the local offset from UTC, east positive.
TEST_P(PlcReadTime, EndsInTheLocalOffset) {
    if (std::getenv("TARNOVEL_CLI_UNDER_TEST") != nullptr) {
        GTEST_SKIP() << "Wine takes the zone from its own set-up";
    }
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const char *before = std::getenv("TZ");
    const std::string saved = before != nullptr ? before : "";
    setenv("TZ", GetParam().tz.c_str(), 1);
    const auto run =
        runCli({"read", "--tcp", server.startTcp(), "--format", "csv", "--columns", "time", "VW100"});
    before != nullptr ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto second = run.out.find('\n') + 1; // the row after the header
    const std::string time = run.out.substr(second, run.out.find_first_of("\r\n", second) - second);
    ASSERT_EQ(time.size(), 29U) << time;
    EXPECT_EQ(time.substr(23), GetParam().offset);
    // The local clock reading minus the offset is UTC now.
    std::tm local{};
    ASSERT_NE(strptime(time.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &local), nullptr);
    const int sign = GetParam().offset[0] == '-' ? -1 : 1;
    const long offset = sign * (std::stol(GetParam().offset.substr(1, 2)) * 3600 +
                                std::stol(GetParam().offset.substr(4, 2)) * 60);
    const long utc = static_cast<long>(timegm(&local)) - offset;
    EXPECT_LT(std::labs(utc - static_cast<long>(std::time(nullptr))), 60L) << time;
}

// --time excel: local time as Excel reads a date-time, the offset named in
// the header instead, also after a table's own header.
TEST_P(PlcReadTime, ExcelTimeNamesTheOffsetInTheHeader) {
    if (std::getenv("TARNOVEL_CLI_UNDER_TEST") != nullptr) {
        GTEST_SKIP() << "Wine takes the zone from its own set-up";
    }
    PlcTestServer server(plcMemory(), Behaviour::Plc);
    const std::string host = server.startTcp();
    const char *before = std::getenv("TZ");
    const std::string saved = before != nullptr ? before : "";
    setenv("TZ", GetParam().tz.c_str(), 1);
    const auto run = runCli(
        {"read", "--tcp", host, "--format", "csv", "--columns", "time,value", "--time", "excel", "VW100"});
    const auto table = runCli({"read", "--tcp", host, "--csv",
                               cli_runner::scratchFile("excel_time.csv", "Name;Address\r\nPump;VW100\r\n"),
                               "--column", "Address", "--columns", "time", "--time", "Excel"});
    before != nullptr ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(table.status, 0) << table.err;
    const std::string heading = "time (UTC" + GetParam().offset + ")";
    const auto rows = csvRows(run.out);
    ASSERT_EQ(rows.size(), 2U) << run.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{heading, "value"}));
    EXPECT_EQ(table.out.substr(0, table.out.find('\r')), "Name;Address;" + heading);
    const std::string time = rows[1][0];
    ASSERT_EQ(time.size(), 23U) << time; // 2026-12-13 10:58:01.123
    std::tm local{};
    ASSERT_NE(strptime(time.c_str(), "%Y-%m-%d %H:%M:%S", &local), nullptr) << time;
    const int sign = GetParam().offset[0] == '-' ? -1 : 1;
    const long offset = sign * (std::stol(GetParam().offset.substr(1, 2)) * 3600 +
                                std::stol(GetParam().offset.substr(4, 2)) * 60);
    const long utc = static_cast<long>(timegm(&local)) - offset;
    EXPECT_LT(std::labs(utc - static_cast<long>(std::time(nullptr))), 60L) << time;
}

INSTANTIATE_TEST_SUITE_P(Zones, PlcReadTime,
                         testing::Values(ZoneCase{"east_05_30", "IST-5:30", "+05:30"},
                                         ZoneCase{"west_03_30", "NST3:30", "-03:30"},
                                         ZoneCase{"utc", "UTC0", "+00:00"}),
                         [](const auto &info) { return info.param.name; });

} // namespace
