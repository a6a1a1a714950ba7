// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated PLC without a network: its memory as the four tables see
// it, the slave library's exceptions at every limit, values by PLC address
// and type, and generators over a clock the test moves.
#include "live_read/value_text.h"
#include "plc_sim/sim_server.h"
#include "plc_sim/sim_slave.h"
#include "plc_sim/value_encoding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace tarnovel;
using namespace tarnovel::sim;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// An S7-200 SMART with HoldStart &VB100 and MBUS_INIT's usual MaxHold.
SlaveSetup smart() {
    SlaveSetup setup = defaultSetup(CpuFamily::Smart);
    setup.address.start = 100;
    setup.maxHold = 1000;
    return setup;
}

// An S7-1200 whose MB_HOLD_REG is P#DB10.DBX0.0 WORD 100, HR_Start_Offset 20.
SlaveSetup s71200() {
    SlaveSetup setup = defaultSetup(CpuFamily::S7_1200);
    setup.address.memory = HeldMemory::DB;
    setup.address.block = 10;
    setup.address.holdWords = 100;
    setup.address.holdOffset = 20;
    return setup;
}

Bytes request(std::uint8_t function, std::uint16_t offset, std::uint16_t count) {
    return {function, static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset & 0xFF),
            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count & 0xFF)};
}

// FC 15 or 16 with `count` items and zeroed data of the right byte count.
Bytes writeMany(std::uint8_t function, std::uint16_t offset, std::uint16_t count) {
    Bytes pdu = request(function, offset, count);
    const unsigned bytes = function == 15 ? (count + 7U) / 8U : 2U * count;
    pdu.push_back(static_cast<std::uint8_t>(bytes));
    pdu.resize(pdu.size() + bytes, 0);
    return pdu;
}

// 0 when answered with data, else the exception code.
int exceptionOf(const Bytes &reply) {
    if (reply.size() == 2 && (reply[0] & 0x80) != 0) {
        return reply[1];
    }
    return 0;
}

SimTag tag(const std::string &address, const SlaveSetup &setup, ValueSource source = std::uint64_t{0}) {
    auto made = tagAt(address, std::nullopt, std::move(source), setup.address);
    EXPECT_TRUE(std::holds_alternative<SimTag>(made)) << address;
    return std::get<SimTag>(made);
}

std::vector<std::uint16_t> registersIn(const Bytes &reply) {
    std::vector<std::uint16_t> words;
    for (std::size_t i = 2; i + 1 < reply.size(); i += 2) {
        words.push_back(static_cast<std::uint16_t>(reply[i] << 8 | reply[i + 1]));
    }
    return words;
}

struct RuleCase {
    const char *what;
    Bytes pdu;
    int exception; // 0: answered
};

void expectRules(const SlaveSetup &setup, const std::vector<RuleCase> &cases) {
    SimSlave slave(setup);
    for (const auto &rule : cases) {
        const Bytes reply = answerPdu(slave, rule.pdu, "test");
        ASSERT_FALSE(reply.empty()) << rule.what;
        EXPECT_EQ(exceptionOf(reply), rule.exception) << rule.what;
        if (rule.exception == 0) {
            EXPECT_EQ(reply[0], rule.pdu[0]) << rule.what;
        }
    }
}

TEST(SimSlave, SmartAnswersAsItsSlaveLibraryAtEveryLimit) {
    expectRules(smart(), {
                             {"FC 01 first", request(1, 0, 1), 0},
                             {"FC 01 last, Q31.7", request(1, 255, 1), 0},
                             {"FC 01 one past MaxIQ", request(1, 256, 1), 2},
                             {"FC 01 running past the end", request(1, 250, 8), 2},
                             {"FC 01 count 0", request(1, 0, 0), 3},
                             {"FC 01 1920 bits, past MaxIQ", request(1, 0, 1920), 2},
                             {"FC 01 1921 bits", request(1, 0, 1921), 3},
                             {"FC 01 count 65535", request(1, 0, 65535), 3},
                             {"FC 02 last, I31.7", request(2, 255, 1), 0},
                             {"FC 02 one past", request(2, 256, 1), 2},
                             {"FC 03 120 registers", request(3, 0, 120), 0},
                             {"FC 03 121 registers", request(3, 0, 121), 3},
                             {"FC 03 count 0", request(3, 0, 0), 3},
                             {"FC 03 last of MaxHold", request(3, 999, 1), 0},
                             {"FC 03 one past MaxHold", request(3, 1000, 1), 2},
                             {"FC 03 running past MaxHold", request(3, 990, 11), 2},
                             {"FC 04 last, AIW110", request(4, 55, 1), 0},
                             {"FC 04 one past", request(4, 56, 1), 2},
                             {"FC 04 121 registers", request(4, 0, 121), 3},
                             {"FC 05 last coil", {5, 0, 255, 0xFF, 0}, 0},
                             {"FC 05 one past", {5, 1, 0, 0xFF, 0}, 2},
                             {"FC 05 neither on nor off", {5, 0, 0, 0x12, 0x34}, 3},
                             {"FC 06 last of MaxHold", {6, 0x03, 0xE7, 0, 1}, 0},
                             {"FC 06 one past", {6, 0x03, 0xE8, 0, 1}, 2},
                             {"FC 15 a byte from Q0.0", writeMany(15, 0, 8), 0},
                             {"FC 15 the last byte", writeMany(15, 248, 8), 0},
                             {"FC 15 off a byte boundary", writeMany(15, 1, 8), 3},
                             {"FC 15 not a multiple of 8", writeMany(15, 0, 7), 3},
                             {"FC 15 one byte past", writeMany(15, 256, 8), 2},
                             {"FC 15 past 1920 bits", writeMany(15, 0, 1928), 3},
                             {"FC 16 120 registers", writeMany(16, 0, 120), 0},
                             {"FC 16 121 registers", writeMany(16, 0, 121), 3},
                             {"FC 16 last register", writeMany(16, 999, 1), 0},
                             {"FC 16 running past", writeMany(16, 999, 2), 2},
                             {"FC 16 byte count wrong", {16, 0, 0, 0, 2, 3, 0, 0, 0}, 3},
                             {"FC 07", {7}, 1},
                             {"FC 08", {8, 0, 0, 0, 0}, 1},
                             {"FC 23", {0x17, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}, 1},
                             {"FC 43", {0x2B, 0x0E, 1, 0}, 1},
                             {"FC 03 truncated", {3, 0, 0}, 3},
                             {"FC 03 with a byte too many", {3, 0, 0, 0, 1, 0}, 3},
                         });
}

TEST(SimSlave, MbServerAnswersFromItsOffsetToTheAreaEnd) {
    expectRules(s71200(), {
                              {"below HR_Start_Offset", request(3, 19, 1), 2},
                              {"40021, the area's first word", request(3, 20, 1), 0},
                              {"the area's last word", request(3, 119, 1), 0},
                              {"one past the area", request(3, 120, 1), 2},
                              {"the whole area", request(3, 20, 100), 0},
                              {"125 registers, past the area", request(3, 20, 125), 2},
                              {"126 registers", request(3, 20, 126), 3},
                              {"2000 bits", request(1, 0, 2000), 0},
                              {"2001 bits", request(1, 0, 2001), 3},
                              {"Q1023.7", request(1, 8191, 1), 0},
                              {"past Q1023.7", request(1, 8192, 1), 2},
                              {"IW1022", request(4, 511, 1), 0},
                              {"past IW1022", request(4, 512, 1), 2},
                              {"FC 15 off a byte boundary", writeMany(15, 3, 5), 0},
                              {"FC 16 below the offset", writeMany(16, 0, 1), 2},
                              {"FC 16 123 registers, past the area", writeMany(16, 20, 123), 2},
                              {"FC 15 1968 coils", writeMany(15, 0, 1968), 0},
                              {"FC 15 1976 coils", writeMany(15, 0, 1976), 3},
                          });
}

TEST(SimSlave, WideValuesGoHighWordFirst) {
    SlaveSetup setup = smart();
    setup.address.start = 0;
    SimSlave slave(setup);
    ASSERT_TRUE(slave.set(tag("VD204:REAL", setup, std::uint64_t{std::bit_cast<std::uint32_t>(12.5F)})));
    ASSERT_TRUE(slave.set(tag("VD100", setup, std::uint64_t{0x12345678})));
    ASSERT_TRUE(slave.set(tag("VB300", setup, std::uint64_t{0xAB})));
    ASSERT_TRUE(slave.set(tag("V301.0:BOOL", setup, std::uint64_t{1})));
    // 40103–40104 hold VD204, the high word first.
    EXPECT_EQ(registersIn(answerPdu(slave, request(3, 102, 2), "test")),
              (std::vector<std::uint16_t>{0x4148, 0x0000}));
    EXPECT_EQ(registersIn(answerPdu(slave, request(3, 50, 2), "test")),
              (std::vector<std::uint16_t>{0x1234, 0x5678}));
    // VB300 is the high byte of VW300, V301.0 bit 0 of the same register.
    EXPECT_EQ(registersIn(answerPdu(slave, request(3, 150, 1), "test")),
              (std::vector<std::uint16_t>{0xAB01}));

    const SlaveSetup tia = s71200();
    SimSlave plc(tia);
    const SimTag lreal =
        std::get<SimTag>(tagAt("%DB10.DBD8:LREAL", std::nullopt, std::uint64_t{0}, tia.address));
    SimTag value = lreal;
    value.source = std::bit_cast<std::uint64_t>(-2.5);
    ASSERT_TRUE(plc.set(value));
    // DBD8 is word 4 of the area, 40021 + 4.
    EXPECT_EQ(registersIn(answerPdu(plc, request(3, 24, 4), "test")),
              (std::vector<std::uint16_t>{0xC004, 0, 0, 0}));
    EXPECT_EQ(plc.valueOf(lreal), std::bit_cast<std::uint64_t>(-2.5));
}

TEST(SimSlave, WritesLandInMemoryAndAreRecorded) {
    const SlaveSetup setup = smart();
    SimSlave slave(setup);
    const Bytes write = {16, 0, 2, 0, 2, 4, 0xC1, 0x48, 0, 0}; // 40003–40004: VD104
    EXPECT_EQ(answerPdu(slave, write, "10.0.0.9:5000"), (Bytes{16, 0, 2, 0, 2}));
    EXPECT_EQ(answerPdu(slave, {5, 0, 16, 0xFF, 0}, "10.0.0.9:5000"), (Bytes{5, 0, 16, 0xFF, 0}));
    EXPECT_EQ(answerPdu(slave, {15, 0, 8, 0, 8, 1, 0x81}, "b"), (Bytes{15, 0, 8, 0, 8}));
    EXPECT_EQ(slave.valueOf(tag("VD104:REAL", setup)), std::bit_cast<std::uint32_t>(-12.5F));
    EXPECT_EQ(slave.valueOf(tag("Q2.0", setup)), 1U);
    EXPECT_EQ(slave.valueOf(tag("QB1", setup)), 0x81U);
    EXPECT_EQ(answerPdu(slave, request(1, 8, 16), "b"), (Bytes{1, 2, 0x81, 0x01}));

    const auto writes = slave.takeWrites();
    ASSERT_EQ(writes.size(), 3U);
    EXPECT_EQ(writes[0].client, "10.0.0.9:5000");
    EXPECT_EQ(writes[0].function, 16);
    EXPECT_EQ(writes[0].offset, 2);
    EXPECT_EQ(writes[0].values, (std::vector<std::uint16_t>{0xC148, 0}));
    EXPECT_EQ(writes[1].values, (std::vector<std::uint16_t>{1}));
    EXPECT_EQ(writes[2].values, (std::vector<std::uint16_t>{1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_TRUE(slave.takeWrites().empty());
    // A refused write changes nothing and is no write.
    answerPdu(slave, {6, 0x03, 0xE8, 0, 1}, "b");
    EXPECT_TRUE(slave.takeWrites().empty());
}

TEST(SimSlave, TagsReachOnlyWhatTheSetupServes) {
    const SlaveSetup setup = smart(); // registers 40001–41000 are VB100–VB2099
    SimSlave slave(setup);
    EXPECT_EQ(slave.reachable(tag("VW2098", setup)), std::nullopt);
    EXPECT_EQ(slave.reachable(tag("VD2098", setup)), SlaveException::IllegalAddress);
    EXPECT_EQ(slave.reachable(tag("VB98", setup)), SlaveException::IllegalAddress);
    EXPECT_EQ(slave.reachable(tag("I31.7", setup)), std::nullopt);
    EXPECT_FALSE(slave.set(tag("VD2098", setup, std::uint64_t{1})));

    const auto typed = tagAt("40103:REAL", std::nullopt, std::uint64_t{0}, setup.address);
    ASSERT_TRUE(std::holds_alternative<SimTag>(typed));
    EXPECT_EQ(std::get<SimTag>(typed).conversion.plc, (PlcAddress{PlcArea::VD, 304}));
    EXPECT_EQ(std::get<SimTag>(typed).type, DataType::Real);
    EXPECT_EQ(tag("VD100", setup).type, DataType::DInt);
    EXPECT_EQ(std::get<Failure>(tagAt("VD100:FOO", std::nullopt, std::uint64_t{0}, setup.address)),
              Failure::Malformed);
    EXPECT_EQ(std::get<Failure>(tagAt("VB100", DataType::Int, std::uint64_t{0}, setup.address)),
              Failure::TypeDoesNotFit);
}

TEST(SlaveSetup, RefusesWhatTheFamilyCannotServe) {
    for (const CpuFamily family : {CpuFamily::S7_200, CpuFamily::Smart}) {
        EXPECT_EQ(checkSetup(defaultSetup(family)), std::nullopt);
    }
    EXPECT_EQ(checkSetup(s71200()), std::nullopt);
    EXPECT_EQ(defaultSetup(CpuFamily::S7_200).maxIq, 128U);
    EXPECT_EQ(defaultSetup(CpuFamily::Smart).maxAi, 56U);
    // MaxHold by default: the largest CPU's V memory from HoldStart on.
    ModbusSettings from100;
    from100.start = 100;
    EXPECT_EQ(defaultSetup(from100).maxHold, (20480U - 100U) / 2);
    from100.family = CpuFamily::S7_200;
    EXPECT_EQ(defaultSetup(from100).maxHold, (10240U - 100U) / 2);
    struct Case {
        SlaveSetup setup;
        SetupFailure failure;
    };
    SlaveSetup iq = smart(), ai = smart(), hold = s71200(), unit = smart(),
               area = defaultSetup(CpuFamily::S7_1500);
    iq.maxIq = 257;
    ai.maxAi = 57;
    hold.address.holdWords = std::nullopt; // MaxHold alone, past 65534 from the offset
    hold.maxHold = 65535 - 20 + 1;
    unit.unit = 248;
    SlaveSetup vMemory = smart(); // VB20480 is past the largest SMART's V memory
    vMemory.maxHold = (20480 - vMemory.address.start) / 2 + 1;
    for (const auto &[setup, failure] :
         {Case{iq, SetupFailure::IqPastFamily}, Case{ai, SetupFailure::AiPastFamily},
          Case{hold, SetupFailure::HoldPastFamily}, Case{unit, SetupFailure::UnitOutOfRange},
          Case{area, SetupFailure::NoHoldArea}, Case{vMemory, SetupFailure::HoldPastVMemory}}) {
        EXPECT_EQ(checkSetup(setup), failure);
    }
}

TEST(ValueEncoding, ReadsWhatTypedTextWrites) {
    struct Case {
        const char *text;
        DataType type;
        std::variant<std::uint64_t, ValueFailure> bits;
    };
    const Case cases[] = {
        {"12.5", DataType::Real, std::uint64_t{0x41480000}},
        {" -3 ", DataType::Int, std::uint64_t{0xFFFD}},
        {"65535", DataType::Word, std::uint64_t{0xFFFF}},
        {"16#FFFF", DataType::Word, std::uint64_t{0xFFFF}},
        {"0xff", DataType::Byte, std::uint64_t{0xFF}},
        {"16#FFFF", DataType::Int, std::uint64_t{0xFFFF}},
        {"-2147483648", DataType::DInt, std::uint64_t{0x80000000}},
        {"+7", DataType::DWord, std::uint64_t{7}},
        {"On", DataType::Bool, std::uint64_t{1}},
        {"false", DataType::Bool, std::uint64_t{0}},
        {"256", DataType::Byte, ValueFailure::OutOfRange},
        {"-1", DataType::Word, ValueFailure::OutOfRange},
        {"70000", DataType::Int, ValueFailure::OutOfRange},
        {"16#1FFFF", DataType::Word, ValueFailure::OutOfRange},
        {"1e39", DataType::Real, ValueFailure::OutOfRange},
        {"99999999999999999999", DataType::ULInt, ValueFailure::OutOfRange},
        {"-99999999999999999999", DataType::LInt, ValueFailure::OutOfRange},
        {"1.5", DataType::Int, ValueFailure::NotANumber},
        {"abc", DataType::Real, ValueFailure::NotANumber},
        {"", DataType::Word, ValueFailure::NotANumber},
        {"0x", DataType::Word, ValueFailure::NotANumber},
        {"2", DataType::Bool, ValueFailure::NotABool},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encodeValue(c.text, c.type), c.bits) << c.text << " as " << typeName(c.type);
    }
    // The way back of typedText, to the bit.
    const std::pair<DataType, std::uint64_t> values[] = {
        {DataType::Real, std::bit_cast<std::uint32_t>(0.1F)},
        {DataType::Real, std::bit_cast<std::uint32_t>(-3.4e38F)},
        {DataType::LReal, std::bit_cast<std::uint64_t>(1e300)},
        {DataType::LInt, 0x8000000000000000},
        {DataType::ULInt, ~std::uint64_t{0}},
        {DataType::Int, 0x8000},
    };
    for (const auto &[type, bits] : values) {
        EXPECT_EQ(encodeValue(live::typedText(type, bits), type),
                  (std::variant<std::uint64_t, ValueFailure>{bits}))
            << live::typedText(type, bits);
    }
    EXPECT_EQ(encodeNumber(70000, DataType::Int), 0x7FFFU);
    EXPECT_EQ(encodeNumber(-1, DataType::Word), 0U);
    EXPECT_EQ(encodeNumber(-2.5, DataType::Int), 0xFFFDU);
    EXPECT_EQ(encodeNumber(std::nan(""), DataType::DInt), 0U);
    EXPECT_EQ(encodeNumber(1e30, DataType::ULInt), ~std::uint64_t{0});
    EXPECT_EQ(encodeNumber(0.5, DataType::Real), std::bit_cast<std::uint32_t>(0.5F));
}

TEST(ValueGenerator, ParsesEachWaveAndItsFaults) {
    struct Case {
        const char *text;
        std::variant<Generator, GeneratorFailure> parsed;
    };
    const Case cases[] = {
        {"ramp(0,100,10s)", Generator{Wave::Ramp, 0, 100, 1, 10s}},
        {" Sine ( -1 , 1 , 500ms ) ", Generator{Wave::Sine, -1, 1, 1, 500ms}},
        {"toggle(1.5s)", Generator{Wave::Toggle, 0, 0, 1, 1500ms}},
        {"COUNT(2,1min)", Generator{Wave::Count, 0, 0, 2, 60s}},
        {"saw(0,1,1s)", GeneratorFailure::UnknownWave},
        {"ramp(0,100)", GeneratorFailure::WrongArguments},
        {"ramp(0,x,1s)", GeneratorFailure::WrongArguments},
        {"ramp(0,100,10)", GeneratorFailure::BadPeriod},
        {"toggle(0s)", GeneratorFailure::BadPeriod},
        {"sine(5,5,1s)", GeneratorFailure::EmptyRange},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseGenerator(c.text), c.parsed) << c.text;
        if (const auto *generator = std::get_if<Generator>(&c.parsed)) {
            EXPECT_EQ(parseGenerator(generatorText(*generator)), c.parsed) << generatorText(*generator);
        }
    }
    EXPECT_TRUE(looksLikeGenerator("ramp (1"));
    EXPECT_FALSE(looksLikeGenerator("12.5"));
    EXPECT_FALSE(looksLikeGenerator("(1)"));
}

TEST(ValueGenerator, MovesWithTheClockUntilAMasterWrites) {
    SlaveSetup setup = smart();
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    SimSlave slave(setup, [&now] { return now; });
    const auto generated = [&](const char *address, const char *wave) {
        SimTag made = tag(address, setup);
        made.source = std::get<Generator>(parseGenerator(wave));
        EXPECT_TRUE(slave.set(made)) << address;
        return made;
    };
    const SimTag ramp = generated("VW100", "ramp(0,100,10s)");
    const SimTag sine = generated("VD104:REAL", "sine(-1,1,4s)");
    const SimTag toggle = generated("Q0.0", "toggle(1s)");
    const SimTag count = generated("VB110", "count(1,1s)");
    struct Step {
        std::chrono::milliseconds at;
        std::uint64_t ramp;
        float sine;
        std::uint64_t toggle;
        std::uint64_t count;
    };
    const auto start = now;
    for (const auto &step :
         {Step{0ms, 0, 0, 0, 0}, Step{1000ms, 10, 1, 0, 1}, Step{2500ms, 25, -0.7071068F, 1, 2},
          Step{10'000ms, 0, 0, 0, 10}, Step{256'000ms, 60, 0, 0, 0}}) {
        now = start + step.at;
        EXPECT_EQ(slave.valueOf(ramp), step.ramp) << step.at.count();
        EXPECT_NEAR(std::bit_cast<float>(static_cast<std::uint32_t>(slave.valueOf(sine))), step.sine, 1e-5)
            << step.at.count();
        EXPECT_EQ(slave.valueOf(toggle), step.toggle) << step.at.count();
        EXPECT_EQ(slave.valueOf(count), step.count) << step.at.count();
    }
    // A request reads the generator brought up to now, as valueOf does.
    now = start + 2500ms;
    EXPECT_EQ(registersIn(answerPdu(slave, request(3, 0, 1), "hmi")), (std::vector<std::uint16_t>{25}));
    // The HMI's write wins: VW100 stays as written; the others move on.
    answerPdu(slave, {6, 0, 0, 0, 77}, "hmi");
    now = start + 7000ms;
    EXPECT_EQ(slave.valueOf(ramp), 77U);
    EXPECT_EQ(slave.valueOf(count), 7U);
    slave.hold(count);
    now = start + 9000ms;
    EXPECT_EQ(slave.valueOf(count), 7U);
    EXPECT_EQ(slave.valueOf(toggle), 0U);
}

} // namespace
