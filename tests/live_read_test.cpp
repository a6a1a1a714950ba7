// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Read sessions as a window would run them, against the test slave: on a
// worker thread, stopped from another, round after round.
#include "live_read/read_session.h"
#include "live_read/value_text.h"
#include "tests/plc_test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using tarnovel::AddressConversion;
using tarnovel::ModbusSettings;
using tarnovel::live::NotRead;
using tarnovel::live::ReadSession;
using tarnovel::plc::LinkError;

const ModbusSettings kStart100{100};

PlcTestServer::Memory memory() {
    PlcTestServer::Memory memory;
    memory.start = 100;
    memory.v[102] = 0xFF;
    memory.v[103] = 0xFE;
    return memory;
}

tarnovel::plc::LinkSettings linkTo(const std::string &hostPort, std::chrono::milliseconds timeout) {
    tarnovel::plc::LinkSettings link;
    const auto colon = hostPort.rfind(':');
    link.target = tarnovel::plc::TcpTarget{hostPort.substr(0, colon), hostPort.substr(colon + 1)};
    link.timeout = timeout;
    return link;
}

AddressConversion conversionOf(const std::string &address) {
    return std::get<AddressConversion>(tarnovel::convertAddress(address, kStart100));
}

// A stop from another thread ends a wait for a reply that never comes at
// once, where the timeout is a minute.
TEST(LiveRead, StopFromAnotherThreadEndsTheWait) {
    PlcTestServer server(memory(), PlcTestServer::Behaviour::Silent);
    tarnovel::plc::CancelToken stop;
    ReadSession session(linkTo(server.startTcp(), std::chrono::minutes(1)), {conversionOf("VW102").location},
                        stop);
    auto round = std::async(std::launch::async, [&session] { return session.readRound(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.requests(3) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server.requests(3), 1);
    stop.cancel();
    ASSERT_EQ(round.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "a hang";
    const auto read = round.get();
    EXPECT_TRUE(read.stopped);
    ASSERT_EQ(read.notices.size(), 1U);
    EXPECT_EQ(read.notices[0].failure.error, LinkError::Stopped);
}

// A tag below the start address is never asked for, and says so.
TEST(LiveRead, TagsNoRequestCanReach) {
    PlcTestServer server(memory(), PlcTestServer::Behaviour::Plc);
    tarnovel::plc::CancelToken stop;
    const auto below = conversionOf("VW98");
    ReadSession session(linkTo(server.startTcp(), std::chrono::seconds(2)), {below.location}, stop);
    EXPECT_TRUE(session.plan().empty());
    const auto read = session.readRound();
    EXPECT_EQ(tarnovel::live::readingOf(below, std::nullopt, read).why, NotRead::BelowStart);
    EXPECT_EQ(server.requests(3), 0);
}

// Tags added to a running session, as 地址查询 adds its address to a
// watch: read from the next round, with a range the slave refused still
// planned around rather than asked for again.
TEST(LiveRead, LocationsChangedBetweenRounds) {
    auto held = memory();
    held.holdingRegisters = 10; // VB100 to VB119
    held.v[104] = 0x12;
    held.v[105] = 0x34;
    PlcTestServer server(held, PlcTestServer::Behaviour::Plc);
    tarnovel::plc::CancelToken stop;
    const auto refused = conversionOf("VW200");
    ReadSession session(linkTo(server.startTcp(), std::chrono::seconds(2)),
                        {conversionOf("VW102").location, refused.location}, stop);
    const auto first = session.readRound();
    ASSERT_EQ(tarnovel::live::readingOf(refused, std::nullopt, first).failure.error,
              LinkError::IllegalAddress);

    const auto added = conversionOf("VW104");
    session.setLocations({conversionOf("VW102").location, refused.location, added.location});
    const int before = server.requests(3);
    const auto second = session.readRound();
    EXPECT_EQ(server.requests(3) - before, 1);
    const auto reading = tarnovel::live::readingOf(added, std::nullopt, second);
    ASSERT_TRUE(reading.value);
    EXPECT_EQ(tarnovel::live::valueText(*reading.value), "4660");
    EXPECT_FALSE(tarnovel::live::readingOf(refused, std::nullopt, second).value);
}

// A range the slave refused is asked again once the link is opened anew:
// the PLC may have been restarted with other limits.
TEST(LiveRead, RefusedRangeAskedAgainAfterReconnect) {
    auto held = memory();
    held.holdingRegisters = 10;
    PlcTestServer server(held, PlcTestServer::Behaviour::Plc);
    server.goAwayAfter(4, 1); // after the first two rounds' requests
    tarnovel::plc::CancelToken stop;
    const auto refused = conversionOf("VW200");
    ReadSession session(linkTo(server.startTcp(), std::chrono::seconds(2)),
                        {conversionOf("VW102").location, refused.location}, stop);
    const auto first = session.readRound();
    const int firstRequests = server.requests(3);
    ASSERT_EQ(tarnovel::live::readingOf(refused, std::nullopt, first).failure.error,
              LinkError::IllegalAddress);
    ASSERT_EQ(firstRequests, 3); // both together, then each alone
    session.readRound();
    ASSERT_EQ(server.requests(3), firstRequests + 1); // around the refused range
    int rounds = 0;
    for (; rounds < 10 && session.readRound().lost; ++rounds) {
    }
    ASSERT_LT(rounds, 10);
    EXPECT_EQ(server.requests(3), 2 * firstRequests + 1);
}

} // namespace

namespace {

// What a trend draws for each type: signs and floats kept, a VD without a
// type (two readings) left out.
TEST(PlotValue, FollowsTheType) {
    using tarnovel::DataType;
    const struct {
        std::optional<DataType> type;
        std::uint32_t bits;
        std::optional<double> drawn;
    } cases[] = {
        {DataType::Bool, 1, 1.0},
        {DataType::Byte, 0xFF, 255.0},
        {DataType::Word, 0xFFFE, 65534.0},
        {DataType::Int, 0xFFFE, -2.0},
        {DataType::DWord, 0x80000001, 2147483649.0},
        {DataType::DInt, 0xFFFFFF9C, -100.0},
        {DataType::Real, 0x42C80000, 100.0},
        {std::nullopt, 0x42C80000, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tarnovel::live::plotValue({c.type, c.bits, ""}), c.drawn) << c.bits;
    }
}

} // namespace
