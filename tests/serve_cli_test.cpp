// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// tarnovel-cli serve as a user runs it: its usage errors, and the simulator
// it serves on 127.0.0.1, read back by tarnovel-cli read and written by
// libmodbus as an HMI writes.
#include "plc_link/link_options.h"
#include "tests/cli_runner.h"
#include "tests/workbook_parts.h"

#include <modbus.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace cli_runner;

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string says; // what standard error must hold
    int status = 2;
};

void PrintTo(const UsageCase &c, std::ostream *out) {
    *out << c.name;
}

const std::string kNoValues = scratchFile("no_values.csv", "Address,Type\nVW100,INT\n");

class ServeUsage : public testing::TestWithParam<UsageCase> {};

class Simulator;
int endedRun(const std::vector<std::string> &args, const std::string &name, std::string &out,
             std::string &err);

// Each is refused before anything listens, on one line that names the argument.
TEST_P(ServeUsage, IsRefusedWithItsReason) {
    const auto &c = GetParam();
    std::string out;
    std::string err;
    EXPECT_EQ(endedRun(c.args, c.name, out, err), c.status) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
}

std::vector<std::string> serveSet(const std::string &set) {
    return {"serve", "--tcp", "127.0.0.1:0", "--set", set};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeUsage,
    testing::Values(
        UsageCase{
            "no_link", {"serve", "--set", "VW100=1"}, "serve needs either --tcp [HOST:]PORT or --rtu DEVICE"},
        UsageCase{"bare_host", {"serve", "--tcp", "localhost"}, "serve --tcp takes PORT, HOST:PORT"},
        UsageCase{"port_past_65535", {"serve", "--tcp", "127.0.0.1:65536"}, "with a port from 0 to 65535"},
        UsageCase{"both_links", {"serve", "--tcp", "1502", "--rtu", "/dev/null"}, "excludes"},
        UsageCase{
            "baud_with_tcp", {"serve", "--tcp", "1502", "--baud", "19200"}, "--baud sets the serial line"},
        UsageCase{"timeout", {"serve", "--tcp", "1502", "--timeout", "100"}, "--timeout"},
        UsageCase{"family_before_serve",
                  {"--family", "smart", "serve", "--tcp", "1502"},
                  "--family goes after serve: tarnovel-cli serve --family"},
        UsageCase{"unit_248", {"serve", "--tcp", "1502", "--unit", "248"}, "--unit"},
        UsageCase{"no_equals", serveSet("VW100"), "--set VW100: give ADDRESS=VALUE"},
        UsageCase{"no_address", serveSet("=5"), "--set =5: give ADDRESS=VALUE"},
        UsageCase{"no_value", serveSet("VW100="), "--set VW100=: no value after ="},
        UsageCase{"straddling_word", serveSet("VW101=5"), "--set VW101=5: "},
        UsageCase{"unmapped_area", serveSet("MW10=5"), "--set MW10=5: "},
        UsageCase{"unknown_type", serveSet("VW100=5:FOO"), "--set VW100=5:FOO: "},
        UsageCase{"type_not_held", serveSet("VW100=5:REAL"), "--set VW100=5:REAL: "},
        UsageCase{"int_out_of_range", serveSet("VW100=70000"),
                  "--set VW100=70000: 70000: out of range for INT"},
        UsageCase{"not_a_number", serveSet("VD204=abc:REAL"), "--set VD204=abc:REAL: abc: no REAL value"},
        UsageCase{"not_a_bool", serveSet("V100.0=2"), "--set V100.0=2: 2: a BOOL is 0, 1"},
        UsageCase{"unknown_wave", serveSet("VW100=wave(1s)"),
                  "--set VW100=wave(1s): wave(1s): no such generator"},
        UsageCase{"wrong_arguments", serveSet("VW100=ramp(0,100)"), "ramp(0,100): wrong arguments"},
        UsageCase{"period_without_unit", serveSet("VW100=ramp(0,100,10)"),
                  "a period is above 0 and has its unit"},
        UsageCase{"empty_range", serveSet("VW100=sine(5,1,1s)"), "hi must be above lo"},
        UsageCase{"past_max_hold",
                  {"serve", "--tcp", "127.0.0.1:0", "--max-hold", "100", "--set", "VW400=1"},
                  "--set VW400=1: outside the 100 holding registers served (--max-hold)"},
        UsageCase{"past_max_ai",
                  {"serve", "--tcp", "127.0.0.1:0", "--max-ai", "2", "--set", "AIW4=1"},
                  "--set AIW4=1: past the 2 input registers served (--max-ai)"},
        UsageCase{"max_iq_past_family",
                  {"serve", "--tcp", "127.0.0.1:0", "--max-iq", "100000"},
                  "--max-iq 100000: the "},
        UsageCase{"s7_1200_without_hold_area",
                  {"serve", "--tcp", "127.0.0.1:0", "--family", "s7-1200"},
                  "serves holding registers from MB_HOLD_REG: give its area with --start"},
        UsageCase{"hold_offset_on_smart",
                  {"serve", "--tcp", "127.0.0.1:0", "--hold-offset", "5"},
                  "--hold-offset is MB_SERVER's HR_Start_Offset"},
        UsageCase{
            "value_column_without_table", {"serve", "--tcp", "1502", "--value-column", "Value"}, "--table"},
        UsageCase{"table_without_values",
                  {"serve", "--tcp", "127.0.0.1:0", "--table", kNoValues, "--column", "Address"},
                  "the tag table has no column of values: give it with --value-column"},
        UsageCase{"value_column_missing",
                  {"serve", "--tcp", "127.0.0.1:0", "--table", kNoValues, "--column", "Address",
                   "--value-column", "数值"},
                  "the tag table has no column \"数值\""},
        UsageCase{"table_missing",
                  {"serve", "--tcp", "127.0.0.1:0", "--table", "/nonexistent/tags.csv", "--column", "A"},
                  "cannot open /nonexistent/tags.csv",
                  3}),
    [](const auto &info) { return info.param.name; });

// Where a slave listens: loopback unless a host is written out, port 0 for
// the system's choice, never a host without its port.
TEST(ServeListen, TargetsAsGiven) {
    using tarnovel::plc::parseListenTarget;
    struct Case {
        std::string text;
        std::string host; // empty: refused
        std::string port;
    };
    const std::vector<Case> cases = {
        {"1502", "127.0.0.1", "1502"},
        {"0", "127.0.0.1", "0"},
        {"0.0.0.0:502", "0.0.0.0", "502"},
        {"[::1]:1502", "::1", "1502"},
        {"localhost:1502", "localhost", "1502"},
        {"localhost", "", ""},
        {"127.0.0.1:", "", ""},
        {":1502", "", ""},
        {"65536", "", ""},
        {"[::1]", "", ""},
        {"::1", "", ""},
        {"1502x", "", ""},
    };
    for (const Case &c : cases) {
        const auto target = parseListenTarget(c.text);
        EXPECT_EQ(target.has_value(), !c.host.empty()) << c.text;
        if (target) {
            EXPECT_EQ(target->host + " " + target->port, c.host + " " + c.port);
        }
    }
    // A master's target is as it was: a host is needed, port 0 is none.
    const std::vector<tarnovel::plc::GivenOption> given = {{"--tcp", "127.0.0.1:0"}};
    EXPECT_EQ(tarnovel::plc::parseLinkOptions(given).failure, tarnovel::plc::LinkOptionsFailure::BadValue);
    EXPECT_EQ(tarnovel::plc::parseLinkOptions(given, tarnovel::plc::LinkSide::Slave).failure,
              tarnovel::plc::LinkOptionsFailure::None);
}

// Signals reach only a program of this system, not one under Wine: the
// Windows simulator is checked by the Windows test phase instead.
bool underWine() {
    return std::getenv("TARNOVEL_CLI_UNDER_TEST") != nullptr;
}

template <typename Seen>
bool waitUntil(Seen seen, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!seen()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// tarnovel-cli serve in the background, its output in files; killed if a
// test ends without stopping it.
class Simulator {
  public:
    Simulator(const std::vector<std::string> &args, const std::string &name)
        : m_outPath(scratchPath(name + ".out")), m_errPath(scratchPath(name + ".err")) {
        m_pid = fork();
        if (m_pid == 0) {
            dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
            dup2(open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
            dup2(open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
            execCli(args);
        }
    }
    ~Simulator() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // The port it says it listens on, once it says so; 0 when it ends or
    // says nothing within 10 s.
    int port() {
        const std::string marker = "listening on 127.0.0.1:";
        int port = 0;
        waitUntil([&] {
            const std::string said = err();
            const auto at = said.find(marker);
            if (at != std::string::npos && said.find('\n', at) != std::string::npos) {
                port = std::atoi(said.c_str() + at + marker.size());
                return true;
            }
            return !running();
        });
        return port;
    }

    std::string address() { return "127.0.0.1:" + std::to_string(port()); }

    // Stops it as Ctrl+C does; its exit status, or -1 when it is not gone within 5 s.
    int stop(int signal = SIGINT) {
        kill(m_pid, signal);
        int status = 0;
        if (!waitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, std::chrono::seconds(5))) {
            return -1;
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The exit status of a run that ends on its own within 5 s, or -1.
    int ended() {
        int status = 0;
        if (!waitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, std::chrono::seconds(5))) {
            return -1;
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    bool running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
    std::string out() const { return readFile(m_outPath); }
    std::string err() const { return readFile(m_errPath); }

    // Waits up to 5 s for standard output to hold `text`.
    bool printed(const std::string &text) const {
        return waitUntil([&] { return out().find(text) != std::string::npos; }, std::chrono::seconds(5));
    }

  private:
    std::string m_outPath;
    std::string m_errPath;
    pid_t m_pid = -1;
};

// A run that is to end on its own: its exit status, or -1 past 5 s.
int endedRun(const std::vector<std::string> &args, const std::string &name, std::string &out,
             std::string &err) {
    Simulator sim(args, name);
    const int status = sim.ended();
    out = sim.out();
    err = sim.err();
    return status;
}

using Master = std::unique_ptr<modbus_t, void (*)(modbus_t *)>;

// libmodbus as an HMI uses it, with a short wait for each reply.
Master master(int port, int unit = 1) {
    Master ctx(modbus_new_tcp("127.0.0.1", port), [](modbus_t *m) {
        modbus_close(m);
        modbus_free(m);
    });
    modbus_set_slave(ctx.get(), unit);
    modbus_set_response_timeout(ctx.get(), 0, 300000);
    if (modbus_connect(ctx.get()) != 0) {
        ADD_FAILURE() << "cannot connect to 127.0.0.1:" << port;
    }
    return ctx;
}

// read's CSV, without its CRLF.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < text.size();) {
        auto end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        found.push_back(text.substr(at, end - at - (end > at && text[end - 1] == '\r' ? 1 : 0)));
        at = end + 1;
    }
    return found;
}

// Values set by --set come back from tarnovel-cli read where the PLC keeps
// them, every area and type, and a VD's REAL high word first.
TEST(Serve, ReadBackAsSet) {
    if (underWine()) {
        GTEST_SKIP();
    }
    Simulator sim({"serve", "--tcp", "127.0.0.1:0", "--set", "VD204=12.5:REAL", "--set", "VW100=-5", "--set",
                   "V110.3=1", "--set", "Q0.1=1", "--set", "I0.2=1", "--set", "AIW4=300", "--set",
                   "VD300=-100000", "--set", "VB10=16#7F"},
                  "read_back");
    const int port = sim.port();
    ASSERT_NE(port, 0) << sim.err();
    EXPECT_NE(sim.err().find("(Modbus TCP, unit 1); Ctrl+C stops"), std::string::npos) << sim.err();
    const CliRun read = runCli({"read", "--tcp", sim.address(), "--format", "csv", "--columns", "input,value",
                                "VD204:REAL", "40103:REAL", "VW100", "V110.3", "V110.2", "Q0.1", "I0.2",
                                "I0.3", "AIW4", "VD300:DINT", "VB10", "VW200"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(lines(read.out),
              (std::vector<std::string>{"input,value", "VD204:REAL,12.5", "40103:REAL,12.5", "VW100,-5",
                                        "V110.3,1", "V110.2,0", "Q0.1,1", "I0.2,1", "I0.3,0", "AIW4,300",
                                        "VD300:DINT,-100000", "VB10,127", "VW200,0"}));
    const Master hmi = master(port);
    std::uint16_t words[2] = {};
    ASSERT_EQ(modbus_read_registers(hmi.get(), 102, 2, words), 2);
    EXPECT_EQ(words[0], 0x4148); // 12.5f, high word first
    EXPECT_EQ(words[1], 0x0000);
    EXPECT_EQ(sim.stop(), 0);
}

// Each write an HMI sends is a row, as its tag's type where a --set tag
// begins, raw elsewhere; Ctrl+C says how many requests were served.
TEST(Serve, WritesAreRowsAndTheStopCountsRequests) {
    if (underWine()) {
        GTEST_SKIP();
    }
    Simulator sim(
        {"serve", "--tcp", "127.0.0.1:0", "--set", "VW100=0", "--set", "VD204=0:REAL", "--set", "Q0.1=0"},
        "writes");
    const int port = sim.port();
    ASSERT_NE(port, 0) << sim.err();
    {
        const Master hmi = master(port);
        EXPECT_EQ(modbus_write_register(hmi.get(), 50, 1234), 1);
        const std::uint16_t real[2] = {0x4148, 0x0000};
        EXPECT_EQ(modbus_write_registers(hmi.get(), 102, 2, real), 2);
        EXPECT_EQ(modbus_write_bit(hmi.get(), 1, 1), 1);
        const std::uint16_t raw[2] = {1, 0xBEEF};
        EXPECT_EQ(modbus_write_registers(hmi.get(), 60, 2, raw), 2);
        std::uint16_t back = 0;
        EXPECT_EQ(modbus_read_registers(hmi.get(), 50, 1, &back), 1);
        EXPECT_EQ(back, 1234);
    }
    ASSERT_TRUE(sim.printed(",16,40061,")) << sim.out();
    const auto rows = lines(sim.out());
    ASSERT_EQ(rows.size(), 5U) << sim.out();
    EXPECT_EQ(rows[0], "time,client,function,reference,plc,count,value,answer");
    const std::vector<std::string> ends = {",06,40051,VW100,1,1234,written", ",16,40103,VD204,2,12.5,written",
                                           ",05,00002,Q0.1,1,1,written",
                                           ",16,40061,VW120,2,0x0001 0xBEEF,written"};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::string &row = rows[i + 1];
        EXPECT_TRUE(row.size() > ends[i].size() && row.ends_with(ends[i])) << row;
        EXPECT_NE(row.find(",127.0.0.1:"), std::string::npos) << row;
    }
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_NE(sim.err().find("tarnovel-cli: stopped; served 5 requests\n"), std::string::npos) << sim.err();
}

// SIGTERM stops it as cleanly as Ctrl+C.
TEST(Serve, StopsOnSigterm) {
    if (underWine()) {
        GTEST_SKIP();
    }
    Simulator sim({"serve", "--tcp", "127.0.0.1:0", "--set", "VW100=1"}, "sigterm");
    ASSERT_NE(sim.port(), 0) << sim.err();
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_NE(sim.err().find("served 0 requests"), std::string::npos) << sim.err();
    EXPECT_EQ(lines(sim.out()),
              std::vector<std::string>{"time,client,function,reference,plc,count,value,answer"});
}

// With --log every request is a row with its answer: data, the exception
// past MaxHold, or none for a reply --drop-every left out.
TEST(Serve, LogShowsAnswersExceptionsAndDrops) {
    if (underWine()) {
        GTEST_SKIP();
    }
    Simulator sim({"serve", "--tcp", "127.0.0.1:0", "--log", "--max-hold", "100", "--drop-every", "3",
                   "--set", "VW100=7"},
                  "log");
    const int port = sim.port();
    ASSERT_NE(port, 0) << sim.err();
    {
        const Master hmi = master(port);
        std::uint16_t value = 0;
        EXPECT_EQ(modbus_read_registers(hmi.get(), 50, 1, &value), 1);
        EXPECT_EQ(value, 7);
        EXPECT_EQ(modbus_read_registers(hmi.get(), 100, 1, &value), -1);
        EXPECT_EQ(errno, EMBXILADD);
        EXPECT_EQ(modbus_read_registers(hmi.get(), 50, 1, &value), -1) << "the third is dropped";
        EXPECT_EQ(errno, ETIMEDOUT);
    }
    ASSERT_TRUE(sim.printed("dropped")) << sim.out();
    const auto rows = lines(sim.out());
    ASSERT_EQ(rows.size(), 4U) << sim.out();
    EXPECT_TRUE(rows[1].ends_with(",03,40051,VW100,1,,answered")) << rows[1];
    EXPECT_TRUE(rows[2].ends_with(",03,40101,VW200,1,,exception 02 (illegal data address)")) << rows[2];
    EXPECT_TRUE(rows[3].ends_with(",03,40051,VW100,1,,dropped")) << rows[3];
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_NE(sim.err().find("served 3 requests, 1 of them dropped (--drop-every)"), std::string::npos)
        << sim.err();
}

// --delay holds each reply back that long, so an HMI's timeout can be tried.
TEST(Serve, DelayHoldsEachReply) {
    if (underWine()) {
        GTEST_SKIP();
    }
    Simulator sim({"serve", "--tcp", "127.0.0.1:0", "--delay", "250", "--set", "VW100=3"}, "delay");
    const int port = sim.port();
    ASSERT_NE(port, 0) << sim.err();
    const Master hmi = master(port);
    modbus_set_response_timeout(hmi.get(), 2, 0);
    std::uint16_t value = 0;
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(modbus_read_registers(hmi.get(), 50, 1, &value), 1);
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(value, 3);
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    EXPECT_EQ(sim.stop(), 0);
}

// A table's rows are set from its value column, found by its header; rows
// that cannot be set are said with their line, and the rest served.
TEST(Serve, TableValuesFromTheirColumn) {
    if (underWine()) {
        GTEST_SKIP();
    }
    const std::string table = scratchFile("values.csv", "名称,地址,类型,数值\r\n"
                                                        "速度,VW100,INT,-5\r\n"
                                                        "温度,VD204,REAL,12.5\r\n"
                                                        "运行,V110.0,,1\r\n"
                                                        "错位,VW101,,3\r\n"
                                                        "超出,VW400,,1\r\n"
                                                        "坏值,VW102,,abc\r\n"
                                                        "趋势,VW104,,\"ramp(0,100,10s)\"\r\n"
                                                        "空,VW106,,\r\n");
    Simulator sim(
        {"serve", "--tcp", "127.0.0.1:0", "--max-hold", "200", "--table", table, "--column", "地址"},
        "table");
    ASSERT_NE(sim.port(), 0) << sim.err();
    const std::string err = sim.err();
    EXPECT_NE(err.find("tarnovel-cli: line 5 of the tag table, VW101: "), std::string::npos) << err;
    EXPECT_NE(err.find("tarnovel-cli: line 6 of the tag table, VW400: outside the 200 holding registers"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("tarnovel-cli: line 7 of the tag table, VW102: abc: no INT value"), std::string::npos)
        << err;
    EXPECT_NE(err.find("tarnovel-cli: 4 values of the tag table set; 3 could not be\n"), std::string::npos)
        << err;
    const CliRun read = runCli({"read", "--tcp", sim.address(), "--format", "csv", "--columns", "input,value",
                                "VW100", "VD204:REAL", "V110.0", "VW106"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(lines(read.out), (std::vector<std::string>{"input,value", "VW100,-5", "VD204:REAL,12.5",
                                                         "V110.0,1", "VW106,0"}));
    // The generator moves: two reads a second apart differ.
    const auto ramp = [&] {
        return runCli({"read", "--tcp", sim.address(), "--format", "csv", "--columns", "value", "VW104"}).out;
    };
    const std::string first = ramp();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_NE(ramp(), first);
    EXPECT_EQ(sim.stop(), 0);
}

// A workbook's values, number cells among them, as a CSV table's.
TEST(Serve, WorkbookValues) {
    if (underWine()) {
        GTEST_SKIP();
    }
    const auto text = [](const std::string &ref, const std::string &cell) {
        return R"(<c r=")" + ref + R"(" t="inlineStr"><is><t>)" + cell + "</t></is></c>";
    };
    const auto number = [](const std::string &ref, const std::string &value) {
        return R"(<c r=")" + ref + R"("><v>)" + value + "</v></c>";
    };
    const std::string book = scratchFile(
        "values.xlsx",
        workbook_parts::oneSheet(R"(<row r="1">)" + text("A1", "地址") + text("B1", "初始值") +
                                 R"(</row><row r="2">)" + text("A2", "VW100") + number("B2", "-7") +
                                 R"(</row><row r="3">)" + text("A3", "VD204:REAL") + number("B3", "2.5") +
                                 R"(</row><row r="4">)" + text("A4", "VW5") + number("B4", "1") + "</row>"));
    Simulator sim({"serve", "--tcp", "127.0.0.1:0", "--table", book, "--column", "地址"}, "workbook");
    ASSERT_NE(sim.port(), 0) << sim.err();
    EXPECT_NE(sim.err().find("tarnovel-cli: row 4 of the tag table, VW5: "), std::string::npos) << sim.err();
    const CliRun read = runCli({"read", "--tcp", sim.address(), "--format", "csv", "--columns", "input,value",
                                "VW100", "VD204:REAL"});
    EXPECT_EQ(lines(read.out), (std::vector<std::string>{"input,value", "VW100,-7", "VD204:REAL,2.5"}));
    EXPECT_EQ(sim.stop(), 0);
}

// --unit answers that unit alone; --unit 0 answers every one.
TEST(Serve, UnitIsAnsweredAlone) {
    if (underWine()) {
        GTEST_SKIP();
    }
    Simulator three({"serve", "--tcp", "127.0.0.1:0", "--unit", "3", "--log", "--set", "VW100=42"}, "unit3");
    Simulator any({"serve", "--tcp", "127.0.0.1:0", "--unit", "0", "--set", "VW100=43"}, "unit0");
    ASSERT_NE(three.port(), 0) << three.err();
    ASSERT_NE(any.port(), 0) << any.err();
    EXPECT_NE(any.err().find("every unit"), std::string::npos) << any.err();
    const auto read = [](Simulator &sim, const std::string &unit) {
        return runCli({"read", "--tcp", sim.address(), "--unit", unit, "--timeout", "300", "--format", "csv",
                       "--columns", "value", "VW100"});
    };
    EXPECT_EQ(lines(read(three, "3").out), (std::vector<std::string>{"value", "42"}));
    EXPECT_EQ(read(three, "4").status, 1);
    EXPECT_EQ(lines(read(any, "4").out), (std::vector<std::string>{"value", "43"}));
    EXPECT_EQ(lines(read(any, "200").out), (std::vector<std::string>{"value", "43"}));
    EXPECT_EQ(three.stop(), 0);
    // A master set to another unit is told of, not left to look like a silent line.
    EXPECT_NE(three.err().find("asks for unit 4; this slave answers unit 3"), std::string::npos)
        << three.err();
    EXPECT_NE(three.out().find(",40051,VW100,1,,not answered: unit 4"), std::string::npos) << three.out();
    EXPECT_EQ(any.stop(), 0);
}

// Past --max-connections a new client is closed, with a line on standard
// error; those connected are served on.
TEST(Serve, ConnectionsPastTheBoundAreRefused) {
    if (underWine()) {
        GTEST_SKIP();
    }
    Simulator sim({"serve", "--tcp", "127.0.0.1:0", "--max-connections", "2", "--set", "VW100=9"}, "bound");
    const int port = sim.port();
    ASSERT_NE(port, 0) << sim.err();
    const Master first = master(port);
    const Master second = master(port);
    std::uint16_t value = 0;
    ASSERT_EQ(modbus_read_registers(second.get(), 50, 1, &value), 1); // both are in before the third comes
    Master third(modbus_new_tcp("127.0.0.1", port), [](modbus_t *m) {
        modbus_close(m);
        modbus_free(m);
    });
    modbus_set_response_timeout(third.get(), 0, 300000);
    modbus_connect(third.get());
    EXPECT_EQ(modbus_read_registers(third.get(), 50, 1, &value), -1);
    EXPECT_TRUE(waitUntil([&] {
        return sim.err().find(" refused: 2 clients are connected") != std::string::npos;
    })) << sim.err();
    EXPECT_EQ(modbus_read_registers(first.get(), 50, 1, &value), 1);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(sim.stop(), 0);
}

std::uint16_t crc16(const std::vector<std::uint8_t> &bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// The reply to an RTU frame sent on `fd`: the bytes that come within 2 s
// until `length` are in.
std::vector<std::uint8_t> askRtu(int fd, std::vector<std::uint8_t> frame, std::size_t length) {
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        return {};
    }
    std::vector<std::uint8_t> reply;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (reply.size() < length && std::chrono::steady_clock::now() < until) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) == 1) {
            std::uint8_t buffer[64];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                reply.insert(reply.end(), buffer, buffer + got);
            }
        }
    }
    return reply;
}

// RTU on a pseudo-terminal, as on an RS-485 line: the registers of a VD
// high word first, a coil written, and another unit's request unanswered.
TEST(Serve, RtuOnAPseudoTerminal) {
    if (underWine()) {
        GTEST_SKIP();
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    Simulator sim({"serve", "--rtu", device, "--baud", "19200", "--parity", "N", "--unit", "2", "--set",
                   "VD204=12.5:REAL"},
                  "rtu");
    ASSERT_TRUE(waitUntil([&] {
        return sim.err().find("; Ctrl+C stops") != std::string::npos || !sim.running();
    })) << sim.err();
    EXPECT_NE(sim.err().find("listening on " + device + " (Modbus RTU, 19200 baud, 8N1, unit 2)"),
              std::string::npos)
        << sim.err();
    const auto registers = askRtu(master, {2, 3, 0, 102, 0, 2}, 9);
    ASSERT_EQ(registers.size(), 9U);
    EXPECT_EQ(std::vector<std::uint8_t>(registers.begin(), registers.begin() + 7),
              (std::vector<std::uint8_t>{2, 3, 4, 0x41, 0x48, 0, 0}));
    EXPECT_EQ(crc16({registers.begin(), registers.begin() + 7}), registers[7] | (registers[8] << 8));
    EXPECT_EQ(askRtu(master, {2, 5, 0, 1, 0xFF, 0}, 8).size(), 8U);
    EXPECT_TRUE(askRtu(master, {3, 3, 0, 102, 0, 2}, 9).empty());
    ASSERT_TRUE(sim.printed(",05,00002,Q0.1,1,1,written")) << sim.out();
    EXPECT_NE(sim.out().find("," + device + ",05,"), std::string::npos) << sim.out();
    EXPECT_EQ(sim.stop(), 0);
    close(master);
}

// A full disk under the output stops serving at once, with status 3 and
// the system's reason.
TEST(Serve, OutputFailureStops) {
    if (underWine()) {
        GTEST_SKIP();
    }
    const std::string errFile = scratchPath("full.err");
    const int status =
        std::system(("timeout 10 sh -c \"'" + cliPath() +
                     "' serve --tcp 127.0.0.1:0 --set VW0=1 > /dev/full 2> '" + errFile + "'\"")
                        .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_NE(readFile(errFile).find("tarnovel-cli: cannot write the output: No space left on device\n"),
              std::string::npos)
        << readFile(errFile);
}

// A port another program holds is said as such, with the CLI's status for
// a failure to open.
TEST(Serve, PortInUse) {
    if (underWine()) {
        GTEST_SKIP();
    }
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t size = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr *>(&address), &size);
    const std::string taken = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    std::string out;
    std::string err;
    const int status = endedRun({"serve", "--tcp", taken}, "in_use", out, err);
    close(holder);
    EXPECT_EQ(status, 3);
    EXPECT_NE(err.find("cannot listen on " + taken + ": the port is in use"), std::string::npos) << err;
}

// A port below 1024 as a normal user gets a clear error that suggests another.
TEST(Serve, PrivilegedPort) {
    if (underWine() || geteuid() == 0) {
        GTEST_SKIP() << "root may listen on port 502";
    }
    std::string out;
    std::string err;
    EXPECT_EQ(endedRun({"serve", "--tcp", "502"}, "privileged", out, err), 3);
    EXPECT_NE(err.find("cannot listen on 127.0.0.1:502: ports below 1024 need administrator rights; give "
                       "another, as --tcp 1502"),
              std::string::npos)
        << err;
}

} // namespace
