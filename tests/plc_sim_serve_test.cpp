// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated PLC served on 127.0.0.1 and a pseudo-terminal, with
// libmodbus as the master: several at once, past the connection bound,
// and beside clients that send what no master should. Every loop is
// bounded in count and time.
#include "plc_sim/sim_server.h"
#include "plc_sim/sim_slave.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarnovel;
using namespace tarnovel::sim;
using namespace std::chrono_literals;

SlaveSetup smart() {
    SlaveSetup setup = defaultSetup(CpuFamily::Smart);
    setup.address.start = 100;
    setup.maxHold = 1000;
    return setup;
}

SimTag tag(const std::string &address, const SlaveSetup &setup, ValueSource source) {
    return std::get<SimTag>(tagAt(address, std::nullopt, std::move(source), setup.address));
}

int portOf(const std::string &listening) {
    return std::stoi(listening.substr(listening.rfind(':') + 1));
}

std::string started(SimServer &server, const std::string &port = "0") {
    const auto listening = server.startTcp(plc::TcpTarget{"127.0.0.1", port});
    EXPECT_TRUE(std::holds_alternative<std::string>(listening));
    return std::holds_alternative<std::string>(listening) ? std::get<std::string>(listening) : "";
}

// A libmodbus master on the server's port, with a short timeout.
struct Master {
    explicit Master(const std::string &listening, int unit = 1)
        : context(modbus_new_tcp("127.0.0.1", portOf(listening))) {
        modbus_set_slave(context, unit);
        modbus_set_response_timeout(context, 0, 400'000);
        connected = modbus_connect(context) == 0;
    }
    ~Master() {
        modbus_close(context);
        modbus_free(context);
    }
    Master(const Master &) = delete;
    Master &operator=(const Master &) = delete;

    // The registers read, or the errno of the failure.
    std::variant<std::vector<std::uint16_t>, int> read(int offset, int count) {
        std::vector<std::uint16_t> words(static_cast<std::size_t>(std::max(count, 1)));
        if (modbus_read_registers(context, offset, count, words.data()) != count) {
            return errno;
        }
        return words;
    }

    modbus_t *context;
    bool connected = false;
};

// A raw TCP connection, for frames no master library sends.
struct Raw {
    explicit Raw(const std::string &listening) : fd(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(portOf(listening)));
        connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~Raw() { close(fd); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    void send(const std::vector<std::uint8_t> &bytes) const {
        (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // What comes back within `wait`; empty when the server closed or said nothing.
    std::vector<std::uint8_t> reply(std::chrono::milliseconds wait) const {
        pollfd one{fd, POLLIN, 0};
        std::vector<std::uint8_t> bytes(300);
        if (poll(&one, 1, static_cast<int>(wait.count())) <= 0) {
            return {};
        }
        const auto n = recv(fd, bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    }
    // Whether the server has closed this connection within `wait`.
    bool closedWithin(std::chrono::milliseconds wait) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            pollfd one{fd, POLLIN, 0};
            if (poll(&one, 1, 20) > 0) {
                char byte = 0;
                return recv(fd, &byte, 1, 0) <= 0;
            }
        }
        return false;
    }

    int fd;
    bool connected = false;
};

using Words = std::vector<std::uint16_t>;

TEST(SimServer, ServesEveryFunctionOverTcp) {
    const SlaveSetup setup = smart();
    SimSlave slave(setup);
    slave.set(tag("VD104:REAL", setup, std::uint64_t{std::bit_cast<std::uint32_t>(12.5F)}));
    slave.set(tag("I1.2", setup, std::uint64_t{1}));
    slave.set(tag("AIW110", setup, std::uint64_t{27648}));
    SimServer server(slave, {});
    const std::string listening = started(server);
    ASSERT_EQ(listening.rfind("127.0.0.1:", 0), 0U);
    Master master(listening);
    ASSERT_TRUE(master.connected);

    EXPECT_EQ(master.read(2, 2), (std::variant<Words, int>{Words{0x4148, 0}}));
    std::uint8_t bits[16] = {};
    ASSERT_EQ(modbus_read_input_bits(master.context, 8, 8, bits), 8);
    EXPECT_EQ(bits[2], 1);
    std::uint16_t input = 0;
    ASSERT_EQ(modbus_read_input_registers(master.context, 55, 1, &input), 1);
    EXPECT_EQ(input, 27648);
    ASSERT_EQ(modbus_write_bit(master.context, 3, 1), 1);
    const std::uint8_t eight[8] = {1, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(modbus_write_bits(master.context, 8, 8, eight), 8);
    ASSERT_EQ(modbus_read_bits(master.context, 0, 16, bits), 16);
    EXPECT_EQ(bits[3], 1);
    EXPECT_EQ(bits[10], 1);
    ASSERT_EQ(modbus_write_register(master.context, 999, 0xBEEF), 1);
    const std::uint16_t two[2] = {0x1234, 0x5678};
    ASSERT_EQ(modbus_write_registers(master.context, 10, 2, two), 2);
    EXPECT_EQ(slave.valueOf(tag("VD120", setup, std::uint64_t{0})), 0x12345678U);
    EXPECT_EQ(slave.valueOf(tag("VW2098", setup, std::uint64_t{0})), 0xBEEFU);

    // The exceptions come back as libmodbus's errors.
    EXPECT_EQ(master.read(1000, 1), (std::variant<Words, int>{EMBXILADD}));
    EXPECT_EQ(master.read(0, 121), (std::variant<Words, int>{EMBXILVAL}));
    ASSERT_EQ(modbus_write_bits(master.context, 1, 8, eight), -1);
    EXPECT_EQ(errno, EMBXILVAL);
    const std::uint8_t report[] = {1, 0x11};
    std::uint8_t answer[MODBUS_TCP_MAX_ADU_LENGTH];
    ASSERT_GT(modbus_send_raw_request(master.context, report, 2), 0);
    EXPECT_EQ(modbus_receive_confirmation(master.context, answer), 9);
    EXPECT_EQ(answer[7], 0x91);
    EXPECT_EQ(answer[8], 1);

    const auto writes = slave.takeWrites();
    ASSERT_EQ(writes.size(), 4U);
    EXPECT_EQ(writes[0].client.rfind("127.0.0.1:", 0), 0U);
    EXPECT_EQ(server.stats().requests, 12U);
    EXPECT_EQ(server.stats().clients, 1);
}

TEST(SimServer, AnswersOneUnitOrAny) {
    for (const int unit : {5, 0}) {
        SlaveSetup setup = smart();
        setup.unit = unit;
        SimSlave slave(setup);
        SimServer server(slave, {});
        const std::string listening = started(server);
        Master five(listening, 5);
        Master six(listening, 6);
        Master byIp(listening, 0xFF);
        EXPECT_TRUE(std::holds_alternative<Words>(five.read(0, 1))) << unit;
        EXPECT_EQ(std::holds_alternative<Words>(six.read(0, 1)), unit == 0) << unit;
        EXPECT_TRUE(std::holds_alternative<Words>(byIp.read(0, 1))) << unit;
    }
}

TEST(SimServer, ServesSeveralClientsAtOnce) {
    SimSlave slave(smart());
    ServeOptions options;
    options.logRequests = true;
    SimServer server(slave, options);
    const std::string listening = started(server);
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&, c] {
            Master master(listening);
            for (int k = 0; k < 50 && master.connected; ++k) {
                answered += std::holds_alternative<Words>(master.read(c * 10, 10)) ? 1 : 0;
            }
        });
    }
    for (auto &client : clients) {
        client.join();
    }
    EXPECT_EQ(answered, 200);
    EXPECT_EQ(slave.takeRequests().size(), 200U);
    const auto events = server.takeConnectionEvents();
    EXPECT_EQ(
        std::count_if(events.begin(), events.end(),
                      [](const ConnectionEvent &e) { return e.kind == ConnectionEventKind::Connected; }),
        4);
}

TEST(SimServer, ClosesConnectionsPastTheBoundAndKeepsServing) {
    SimSlave slave(smart());
    ServeOptions options;
    options.maxConnections = 3;
    SimServer server(slave, options);
    const std::string listening = started(server);
    Master first(listening);
    Raw second(listening), third(listening);
    ASSERT_TRUE(std::holds_alternative<Words>(first.read(0, 1)));
    Raw fourth(listening);
    EXPECT_TRUE(fourth.closedWithin(1s));
    // A thousand more, opened and dropped in a loop: the three are served all along.
    int refused = 0;
    for (int k = 0; k < 1000; ++k) {
        Raw extra(listening);
        refused += extra.connected ? 1 : 0;
        if (k % 100 == 0) {
            EXPECT_TRUE(std::holds_alternative<Words>(first.read(0, 1))) << k;
        }
    }
    EXPECT_EQ(refused, 1000);
    EXPECT_TRUE(std::holds_alternative<Words>(first.read(0, 1)));
    const auto until = std::chrono::steady_clock::now() + 5s;
    std::size_t pastLimit = 0;
    while (pastLimit < 1001 && std::chrono::steady_clock::now() < until) {
        for (const auto &event : server.takeConnectionEvents()) {
            pastLimit += event.kind == ConnectionEventKind::RefusedPastLimit ? 1 : 0;
        }
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(pastLimit, 1001U);
    EXPECT_EQ(server.stats().clients, 3);
}

// Each bad client in turn, with a good master beside it that must be
// served before and after.
TEST(SimServer, BadRequestsNeverStopTheOthers) {
    SimSlave slave(smart());
    ServeOptions options;
    options.idleLimit = 1s;
    SimServer server(slave, options);
    const std::string listening = started(server);
    Master good(listening);
    struct Case {
        const char *what;
        std::vector<std::uint8_t> frame;
        std::vector<std::uint8_t> reply; // empty: closed without one
    };
    const Case cases[] = {
        {"count 0", {0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 3, 1, 0x83, 3}},
        {"count 65535", {0, 2, 0, 0, 0, 6, 1, 3, 0, 0, 0xFF, 0xFF}, {0, 2, 0, 0, 0, 3, 1, 0x83, 3}},
        {"length field long by two",
         {0, 3, 0, 0, 0, 8, 1, 3, 0, 0, 0, 1, 0, 0},
         {0, 3, 0, 0, 0, 3, 1, 0x83, 3}},
        {"an unknown function with data",
         {0, 4, 0, 0, 0, 4, 1, 0x2B, 0x0E, 1},
         {0, 4, 0, 0, 0, 3, 1, 0xAB, 1}},
        {"length field short", {0, 5, 0, 0, 0, 2, 1, 3, 0, 0, 0, 1}, {}},
        {"protocol id 1", {0, 6, 0, 1, 0, 6, 1, 3, 0, 0, 0, 1}, {}},
        {"FC 16 byte count past the frame", {0, 7, 0, 0, 0, 9, 1, 16, 0, 0, 0, 1, 0xF0, 0, 0}, {}},
        {"truncated, then silent", {0, 8, 0, 0, 0, 6, 1, 3, 0}, {}},
    };
    for (const auto &c : cases) {
        Raw bad(listening);
        ASSERT_TRUE(bad.connected) << c.what;
        bad.send(c.frame);
        EXPECT_EQ(bad.reply(1s), c.reply) << c.what;
        if (c.reply.empty()) {
            EXPECT_TRUE(bad.closedWithin(1s)) << c.what;
        }
        EXPECT_TRUE(std::holds_alternative<Words>(good.read(0, 1))) << c.what;
    }

    // A slow-loris client sends a byte at a time; the good master is served
    // meanwhile, and the slow one is closed once it stalls mid-frame.
    Raw slow(listening);
    const std::vector<std::uint8_t> frame = {0, 9, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
    for (std::size_t k = 0; k < 4; ++k) {
        slow.send({frame[k]});
        EXPECT_TRUE(std::holds_alternative<Words>(good.read(0, 1))) << k;
    }
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(slow.closedWithin(1s));
    // A silent one is closed past the idle limit.
    Raw silent(listening);
    EXPECT_FALSE(silent.closedWithin(500ms));
    EXPECT_TRUE(silent.closedWithin(2s));
    Master again(listening); // the good one was silent as long
    EXPECT_TRUE(std::holds_alternative<Words>(again.read(0, 1)));
    bool idle = false;
    for (const auto &event : server.takeConnectionEvents()) {
        idle = idle || event.kind == ConnectionEventKind::ClosedIdle;
    }
    EXPECT_TRUE(idle);
}

TEST(SimServer, DelaysAndDropsRepliesAsAsked) {
    SimSlave slave(smart());
    ServeOptions options;
    options.delay = 150ms;
    options.dropEvery = 3;
    options.logRequests = true;
    SimServer server(slave, options);
    Master master(started(server));
    std::vector<bool> answered;
    for (int k = 0; k < 6; ++k) {
        const auto before = std::chrono::steady_clock::now();
        const bool got = std::holds_alternative<Words>(master.read(0, 1));
        answered.push_back(got);
        if (got) {
            EXPECT_GE(std::chrono::steady_clock::now() - before, 150ms);
        } else {
            modbus_flush(master.context);
        }
    }
    EXPECT_EQ(answered, (std::vector<bool>{true, true, false, true, true, false}));
    const auto requests = slave.takeRequests();
    ASSERT_EQ(requests.size(), 6U);
    EXPECT_TRUE(requests[2].dropped);
    EXPECT_FALSE(requests[3].dropped);
}

TEST(SimServer, StopsWithinHalfASecond) {
    SimSlave slave(smart());
    ServeOptions options;
    options.delay = 5s;
    auto server = std::make_unique<SimServer>(slave, options);
    const std::string listening = started(*server);
    Master waiting(listening);
    Raw slow(listening);
    slow.send({0, 1, 0});
    std::thread ask([&waiting] { waiting.read(0, 1); });
    std::this_thread::sleep_for(100ms);
    const auto before = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
    ask.join();
}

TEST(SimServer, RefusesAPortInUse) {
    SimSlave slave(smart());
    SimServer first(slave, {});
    const std::string listening = started(first);
    SimServer second(slave, {});
    const auto refused = second.startTcp(plc::TcpTarget{"127.0.0.1", std::to_string(portOf(listening))});
    ASSERT_TRUE(std::holds_alternative<ServeError>(refused));
    EXPECT_EQ(std::get<ServeError>(refused).failure, ServeFailure::AddressInUse);
    const auto bad = second.startTcp(plc::TcpTarget{"no.such.host.invalid", "0"});
    ASSERT_TRUE(std::holds_alternative<ServeError>(bad));
    EXPECT_EQ(std::get<ServeError>(bad).failure, ServeFailure::BadHost);
    const auto device = second.startRtu(plc::RtuTarget{"/dev/no-such-tty"});
    ASSERT_TRUE(std::holds_alternative<ServeError>(device));
    EXPECT_EQ(std::get<ServeError>(device).failure, ServeFailure::CannotOpenDevice);
}

// An independent master, pymodbus, so that the simulator is not only read
// by the same library that serves it.
TEST(SimServer, AnswersPymodbus) {
    ASSERT_STRNE(TARNOVEL_PYMODBUS_PYTHON, "") << "no python3 imports pymodbus: install python3-pymodbus";
    const SlaveSetup setup = smart();
    SimSlave slave(setup);
    slave.set(tag("VW100", setup, std::uint64_t{7}));
    slave.set(tag("VD104:REAL", setup, std::uint64_t{std::bit_cast<std::uint32_t>(12.5F)}));
    SimServer server(slave, {});
    const std::string listening = started(server);
    // Debian's pymodbus imports serial_asyncio for its serial client, which
    // this TCP read does not need.
    const std::string script = "import sys, types\n"
                               "stub = types.ModuleType('serial_asyncio')\n"
                               "stub.create_serial_connection = None\n"
                               "sys.modules.setdefault('serial_asyncio', stub)\n"
                               "from pymodbus.client import ModbusTcpClient\n"
                               "c = ModbusTcpClient('127.0.0.1', port=" +
                               std::to_string(portOf(listening)) +
                               ", timeout=2)\n"
                               "c.connect()\n"
                               "r = c.read_holding_registers(0, 4, slave=1)\n"
                               "w = c.write_register(10, 1234, slave=1)\n"
                               "e = c.read_holding_registers(1000, 1, slave=1)\n"
                               "print(*r.registers, w.isError(), e.exception_code)\n";
    FILE *python =
        popen(("timeout 20 " + std::string(TARNOVEL_PYMODBUS_PYTHON) + " -c \"" + script + "\" 2>&1").c_str(), "r");
    ASSERT_NE(python, nullptr);
    char line[256] = {};
    const std::string said = fgets(line, sizeof line, python) != nullptr ? line : "";
    pclose(python);
    EXPECT_EQ(said, "7 0 16712 0 False 2\n");
    EXPECT_EQ(slave.valueOf(tag("VW120", setup, std::uint64_t{0})), 1234U);
}

// The master's side of a pseudo-terminal, as libmodbus sees a serial line.
struct RtuMaster {
    explicit RtuMaster(int fd, int unit) : context(modbus_new_rtu("/dev/null", 9600, 'E', 8, 1)) {
        modbus_set_socket(context, fd);
        modbus_set_slave(context, unit);
        modbus_set_response_timeout(context, 0, 300'000);
    }
    ~RtuMaster() { modbus_free(context); }
    RtuMaster(const RtuMaster &) = delete;
    RtuMaster &operator=(const RtuMaster &) = delete;
    modbus_t *context;
};

TEST(SimServer, ServesRtuOnAPseudoTerminal) {
    for (const int unit : {1, 0}) {
        int master = -1;
        int line = -1;
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &line, name, nullptr, nullptr), 0);
        SlaveSetup setup = smart();
        setup.unit = unit;
        SimSlave slave(setup);
        slave.set(tag("VW102", setup, std::uint64_t{0xCAFE}));
        SimServer server(slave, {});
        const auto served = server.startRtu(plc::RtuTarget{name});
        ASSERT_TRUE(std::holds_alternative<std::string>(served));
        EXPECT_EQ(server.stats().listening, name);
        {
            RtuMaster one(master, 1);
            std::uint16_t word = 0;
            ASSERT_EQ(modbus_read_registers(one.context, 1, 1, &word), 1) << unit;
            EXPECT_EQ(word, 0xCAFE);
            EXPECT_EQ(modbus_read_registers(one.context, 1000, 1, &word), -1);
            EXPECT_EQ(errno, EMBXILADD);
            ASSERT_EQ(modbus_write_register(one.context, 5, 77), 1);
            // Another unit: no answer on the line unless every unit is served.
            RtuMaster seven(master, 7);
            EXPECT_EQ(modbus_read_registers(seven.context, 1, 1, &word) == 1, unit == 0) << unit;
            tcflush(master, TCIOFLUSH);
            // And the next request to this unit is answered, not taken for the other's reply.
            EXPECT_EQ(modbus_read_registers(one.context, 5, 1, &word), 1) << unit;
            EXPECT_EQ(word, 77);
            // A broadcast write is carried out and not answered.
            RtuMaster all(master, 0);
            EXPECT_EQ(modbus_write_register(all.context, 6, 88), -1);
            EXPECT_EQ(errno, ETIMEDOUT);
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(slave.valueOf(tag("VW112", setup, std::uint64_t{0})), 88U);
        const auto writes = slave.takeWrites();
        ASSERT_EQ(writes.size(), 2U);
        EXPECT_EQ(writes[0].client, name);
        server.stop();
        close(master);
        close(line);
    }
}

} // namespace
