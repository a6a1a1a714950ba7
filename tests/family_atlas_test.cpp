// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The S7-1200/1500 maps beside the S7-200s': TIA Portal's notation, the
// holding area in a DB or in M, HR_Start_Offset, every range's edges and
// the addresses out of reach, both ways.
#include "conversion/address_model.h"
#include "conversion/data_type.h"

#include "tests/failure_ids.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tarnovel {
namespace {

constexpr auto k1200 = CpuFamily::S7_1200;
constexpr auto k1500 = CpuFamily::S7_1500;
constexpr auto kSmart = CpuFamily::Smart;

struct AtlasCase {
    std::string input; // with an optional ":TYPE"
    CpuFamily family;
    std::string area; // MB_HOLD_REG as the command line takes it; empty for none
    std::uint32_t holdOffset;
    std::string expected;
};

void PrintTo(const AtlasCase &c, std::ostream *out) {
    *out << "\"" << c.input << "\" " << familyMap(c.family).name << " area \"" << c.area << "\" offset "
         << c.holdOffset;
}

std::string caseName(const testing::TestParamInfo<AtlasCase> &info) {
    std::string name = info.param.input + "_" + std::string(familyMap(info.param.family).name) + "_" +
                       info.param.area + "_" + std::to_string(info.param.holdOffset);
    for (char &c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name + "_" + std::to_string(info.index);
}

ModbusSettings settingsOf(const AtlasCase &c) {
    ModbusSettings settings;
    settings.family = c.family;
    settings.holdOffset = c.holdOffset;
    if (!c.area.empty()) {
        settings = withHoldArea(settings, std::get<HoldArea>(parseHoldArea(c.area, c.family)));
    }
    return settings;
}

// "%DB10.DBW20 hr 10 40011 count=2 bit=8 high", with warnings, or the failure.
std::string describe(const Result<AddressConversion> &result, CpuFamily family) {
    if (const auto *failure = failureOf(result)) {
        return std::string(failureId(*failure));
    }
    const auto &[plc, location] = std::get<AddressConversion>(result);
    std::string text = plcText(plc, family) + " " + std::string(protocolName(location.table)) + " " +
                       std::to_string(location.offset);
    if (const auto r5 = reference5(location)) {
        text += " " + referenceText(*r5, 5);
    } else if (const auto r6 = reference6(location)) {
        text += " " + referenceText(*r6, 6);
    }
    if (location.count != 1) {
        text += " count=" + std::to_string(location.count);
    }
    if (location.bit) {
        text += " bit=" + std::to_string(*location.bit);
    }
    if (location.half != ByteHalf::None) {
        text += location.half == ByteHalf::High ? " high" : " low";
    }
    const char *names[] = {" beyond-family", " six-digit-only", " below-start", " beyond-protocol",
                           " beyond-hold-area"};
    for (std::size_t w = 0; w < kWarningCount; ++w) {
        if (location.warnings.test(w)) {
            text += names[w];
        }
    }
    return text;
}

class FamilyAtlasTest : public testing::TestWithParam<AtlasCase> {};

TEST_P(FamilyAtlasTest, Converts) {
    const auto &c = GetParam();
    const auto typed = splitTypeSuffix(c.input);
    EXPECT_EQ(describe(convertTyped(typed.address, typed.type, settingsOf(c)), c.family), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Notation, FamilyAtlasTest,
    testing::Values(AtlasCase{"%I0.0", k1200, "", 0, "%I0.0 di 0 10001"},
                    AtlasCase{"i0.0", k1200, "", 0, "%I0.0 di 0 10001"},
                    AtlasCase{"%IB2", k1200, "", 0, "%IB2 di 16 10017 count=8"},
                    AtlasCase{"%IW64", k1200, "", 0, "%IW64 ir 32 30033"},
                    AtlasCase{"%ID64", k1200, "", 0, "%ID64 ir 32 30033 count=2"},
                    AtlasCase{"%Q0.0", k1200, "", 0, "%Q0.0 coil 0 00001"},
                    AtlasCase{"% qb1", k1500, "", 0, "%QB1 coil 8 00009 count=8"},
                    AtlasCase{"%M10.3", k1200, "MW0", 0, "%M10.3 hr 5 40006 bit=11 high"},
                    AtlasCase{"%MB11", k1200, "MW0", 0, "%MB11 hr 5 40006 low"},
                    AtlasCase{"%MW100", k1200, "MW100", 0, "%MW100 hr 0 40001"},
                    AtlasCase{"%MD104", k1200, "P#M100.0 WORD 100", 0, "%MD104 hr 2 40003 count=2"},
                    AtlasCase{"%DB10.DBX0.3", k1200, "DB10.DBW0", 0, "%DB10.DBX0.3 hr 0 40001 bit=11 high"},
                    AtlasCase{"%DB10.DBX1.0", k1200, "DB10.DBW0", 0, "%DB10.DBX1.0 hr 0 40001 bit=0 low"},
                    AtlasCase{"%DB10.DBB3", k1200, "DB10.DBW0", 0, "%DB10.DBB3 hr 1 40002 low"},
                    AtlasCase{"%DB10.DBW20", k1200, "P#DB10.DBX0.0 WORD 100", 0, "%DB10.DBW20 hr 10 40011"},
                    AtlasCase{"db10.dbd8", k1500, "%DB10.DBW0", 0, "%DB10.DBD8 hr 4 40005 count=2"},
                    AtlasCase{"％ＤＢ１０．ＤＢＷ２０", k1200, "DB10.DBW0", 0, "%DB10.DBW20 hr 10 40011"},
                    AtlasCase{"\"Modbus\".Speed", k1200, "DB10.DBW0", 0, "symbolic-name"},
                    AtlasCase{"#speed", k1200, "DB10.DBW0", 0, "symbolic-name"}),
    caseName);

// Reverse look-up lands in the holding area, wherever MB_HOLD_REG puts it.
INSTANTIATE_TEST_SUITE_P(
    Reverse, FamilyAtlasTest,
    testing::Values(AtlasCase{"40011", k1200, "DB10.DBW0", 0, "%DB10.DBW20 hr 10 40011"},
                    AtlasCase{"hr 10", k1200, "P#DB10.DBX0.0 WORD 100", 0, "%DB10.DBW20 hr 10 40011"},
                    AtlasCase{"40001", k1200, "MW100", 0, "%MW100 hr 0 40001"},
                    AtlasCase{"40001.08", k1200, "DB10.DBW0", 0, "%DB10.DBX0.0 hr 0 40001 bit=8 high"},
                    AtlasCase{"40001.00", k1200, "DB10.DBW0", 0, "%DB10.DBX1.0 hr 0 40001 bit=0 low"},
                    AtlasCase{"40005:Real", k1200, "DB10.DBW0", 0, "%DB10.DBD8 hr 4 40005 count=2"},
                    AtlasCase{"00001", k1200, "", 0, "%Q0.0 coil 0 00001"},
                    AtlasCase{"10001", k1500, "", 0, "%I0.0 di 0 10001"},
                    AtlasCase{"30033", k1200, "", 0, "%IW64 ir 32 30033"},
                    AtlasCase{"30033:DInt", k1200, "", 0, "%ID64 ir 32 30033 count=2"},
                    AtlasCase{"40001", k1200, "", 0, "no-hold-area"}),
    caseName);

// HR_Start_Offset moves the area's first word up; registers below it are an addressing error.
INSTANTIATE_TEST_SUITE_P(
    Offset, FamilyAtlasTest,
    testing::Values(AtlasCase{"%MW100", k1200, "P#M100.0 WORD 100", 20, "%MW100 hr 20 40021"},
                    AtlasCase{"40021", k1200, "P#M100.0 WORD 100", 20, "%MW100 hr 20 40021"},
                    AtlasCase{"40120", k1200, "P#M100.0 WORD 100", 20, "%MW298 hr 119 40120"},
                    AtlasCase{"40121", k1200, "P#M100.0 WORD 100", 20,
                              "%MW300 hr 120 40121 beyond-hold-area"},
                    AtlasCase{"40020", k1200, "P#M100.0 WORD 100", 20, "below-hold-offset"},
                    AtlasCase{"%MW98", k1200, "P#M100.0 WORD 100", 20, "%MW98 hr 19 40020 below-start"}),
    caseName);

// The first and last of every range, and one past it.
INSTANTIATE_TEST_SUITE_P(
    Edges, FamilyAtlasTest,
    testing::Values(AtlasCase{"%Q1023.7", k1200, "", 0, "%Q1023.7 coil 8191 08192"},
                    AtlasCase{"%Q1024.0", k1200, "", 0, "%Q1024.0 coil 8192 08193 beyond-family"},
                    AtlasCase{"%I1023.7", k1500, "", 0, "%I1023.7 di 8191 18192"},
                    AtlasCase{"%I1024.0", k1500, "", 0, "%I1024.0 di 8192 18193 beyond-family"},
                    AtlasCase{"%IW1022", k1200, "", 0, "%IW1022 ir 511 30512"},
                    AtlasCase{"%IW1024", k1200, "", 0, "%IW1024 ir 512 30513 beyond-family"},
                    AtlasCase{"%ID1022", k1200, "", 0, "%ID1022 ir 511 30512 count=2 beyond-family"},
                    AtlasCase{"49999", k1200, "DB1.DBW0", 0, "%DB1.DBW19996 hr 9998 49999"},
                    AtlasCase{"410000", k1200, "DB1.DBW0", 0, "%DB1.DBW19998 hr 9999 410000 six-digit-only"},
                    AtlasCase{"465535", k1200, "DB1.DBW0", 0,
                              "%DB1.DBW131068 hr 65534 465535 six-digit-only"},
                    AtlasCase{"465536", k1200, "DB1.DBW0", 0,
                              "%DB1.DBW131070 hr 65535 465536 beyond-family six-digit-only"},
                    AtlasCase{"%DB1.DBW131072", k1200, "DB1.DBW0", 0, "beyond-protocol-range"}),
    caseName);

// What MB_SERVER cannot reach, each with its own reason.
INSTANTIATE_TEST_SUITE_P(OutOfReach, FamilyAtlasTest,
                         testing::Values(AtlasCase{"%QW0", k1200, "MW0", 0, "output-word"},
                                         AtlasCase{"%QD4", k1500, "MW0", 0, "output-word"},
                                         AtlasCase{"%PIW256", k1200, "MW0", 0, "peripheral-area"},
                                         AtlasCase{"PQW256", k1200, "MW0", 0, "peripheral-area"},
                                         AtlasCase{"%T0", k1200, "MW0", 0, "unmapped-area"},
                                         AtlasCase{"%C3", k1200, "MW0", 0, "unmapped-area"},
                                         AtlasCase{"VW100", k1200, "MW0", 0, "other-family"},
                                         AtlasCase{"AIW0", k1500, "MW0", 0, "other-family"},
                                         AtlasCase{"%DB10.DBW0", kSmart, "", 0, "other-family"},
                                         AtlasCase{"%I0.0", kSmart, "", 0, "other-family"},
                                         AtlasCase{"%DB11.DBW0", k1200, "DB10.DBW0", 0, "outside-hold-area"},
                                         AtlasCase{"%MW0", k1200, "DB10.DBW0", 0, "outside-hold-area"},
                                         AtlasCase{"%DB10.DBW0", k1200, "MW0", 0, "outside-hold-area"},
                                         AtlasCase{"%MW0", k1200, "", 0, "no-hold-area"},
                                         AtlasCase{"%DB10.DBW1", k1200, "DB10.DBW0", 0, "word-straddles"},
                                         AtlasCase{"%IW1", k1200, "", 0, "odd-aiw"},
                                         AtlasCase{"%DB0.DBW0", k1200, "", 0, "malformed"},
                                         AtlasCase{"%DB10.DBW", k1200, "", 0, "malformed"},
                                         AtlasCase{"%DB10.DBX0", k1200, "", 0, "missing-bit"},
                                         AtlasCase{"%M0.8", k1200, "", 0, "bit-above-7"}),
                         caseName);

// 64-bit values span four registers from their first byte, high word first.
INSTANTIATE_TEST_SUITE_P(
    Types, FamilyAtlasTest,
    testing::Values(AtlasCase{"%DB10.DBD8:Real", k1200, "DB10.DBW0", 0, "%DB10.DBD8 hr 4 40005 count=2"},
                    AtlasCase{"%DB10.DBD8:LReal", k1200, "DB10.DBW0", 0, "%DB10.DBD8 hr 4 40005 count=4"},
                    AtlasCase{"40005:LReal", k1200, "DB10.DBW0", 0, "%DB10.DBD8 hr 4 40005 count=4"},
                    AtlasCase{"%MD0:LInt", k1500, "MW0", 0, "%MD0 hr 0 40001 count=4"},
                    AtlasCase{"%MD0:ULInt", k1500, "P#M0.0 WORD 3", 0,
                              "%MD0 hr 0 40001 count=4 beyond-hold-area"},
                    AtlasCase{"%MD0:LWord", k1200, "MW0", 0, "type-not-in-family"},
                    AtlasCase{"VD100:LReal", kSmart, "", 0, "type-not-in-family"},
                    AtlasCase{"%DB10.DBW8:LReal", k1200, "DB10.DBW0", 0, "type-does-not-fit"},
                    AtlasCase{"%ID0:LReal", k1500, "", 0, "type-does-not-fit"},
                    AtlasCase{"%IW0:UInt", k1200, "", 0, "%IW0 ir 0 30001"},
                    AtlasCase{"465535:LReal", k1200, "DB1.DBW0", 0, "beyond-protocol-range"}),
    caseName);

// MB_HOLD_REG as engineers write it, and the forms refused.
TEST(HoldArea, ParsesEveryForm) {
    struct Row {
        std::string text;
        CpuFamily family;
        std::string expected; // "memory block start words" or the failure
    };
    const Row rows[] = {
        {"P#DB10.DBX0.0 WORD 100", k1200, "DB 10 0 100"},
        {"p#m100.0  int 5", k1500, "M 0 100 5"},
        {"P#DB2.DBX4.0 REAL 10", k1200, "DB 2 4 20"},
        {"P#M0.0 LREAL 2", k1200, "M 0 0 8"},
        {"DB10.DBW0", k1200, "DB 10 0 -"},
        {"%MW100", k1200, "M 0 100 -"},
        {"&VB100", kSmart, "V 0 100 -"},
        {"P#DB10.DBX0.1 WORD 100", k1200, "malformed"},
        {"P#DB10.DBX0.0 WORD 0", k1200, "malformed"},
        {"P#DB10.DBX0.0 BYTE 10", k1200, "malformed"},
        {"P#I0.0 WORD 10", k1200, "malformed"},
        {"IW0", k1200, "malformed"},
        {"VB100", k1200, "other-family"},
        {"DB10.DBW0", kSmart, "malformed"},
        {"", k1200, "empty"},
    };
    const char *memories[] = {"V", "M", "DB"};
    for (const Row &row : rows) {
        const auto area = parseHoldArea(row.text, row.family);
        std::string got;
        if (const auto *failure = failureOf(area)) {
            got = failureId(*failure);
        } else {
            const auto &a = std::get<HoldArea>(area);
            got = std::string(memories[static_cast<int>(a.memory)]) + " " + std::to_string(a.block) + " " +
                  std::to_string(a.start) + " " + (a.words ? std::to_string(*a.words) : "-");
        }
        EXPECT_EQ(got, row.expected) << row.text;
    }
}

// Every address MB_SERVER reaches comes back to itself, with the area in a DB and an offset.
TEST(FamilyAtlasRoundTrip, EveryRegisterAndBit) {
    ModbusSettings settings;
    settings.family = k1500;
    settings = withHoldArea(settings, std::get<HoldArea>(parseHoldArea("DB7.DBW4", k1500)));
    settings.holdOffset = 3;
    for (std::uint32_t offset = 0; offset <= 65535; ++offset) {
        for (const ModbusTable table : {ModbusTable::Coil, ModbusTable::DiscreteInput,
                                        ModbusTable::InputRegister, ModbusTable::HoldingRegister}) {
            if (table == ModbusTable::HoldingRegister && offset < settings.holdOffset) {
                continue;
            }
            const auto plc = plcAddressOf({table, offset, std::nullopt}, settings);
            ASSERT_EQ(failureOf(plc), nullptr) << offset;
            const auto text = plcText(std::get<PlcAddress>(plc), k1500);
            const auto back = convertAddress(text, settings);
            ASSERT_EQ(failureOf(back), nullptr) << text;
            const auto &location = std::get<AddressConversion>(back).location;
            ASSERT_EQ(location.table, table) << text;
            ASSERT_EQ(location.offset, offset) << text;
        }
    }
}

TEST(FamilyAtlas, HoldAreaTextIsTheFamilysForm) {
    ModbusSettings settings;
    settings.family = k1200;
    EXPECT_EQ(holdAreaText(settings), "");
    EXPECT_EQ(holdAreaText(withHoldArea(settings, {HeldMemory::DB, 10, 0, 100})), "%DB10.DBW0");
    EXPECT_EQ(holdAreaText(withHoldArea(settings, {HeldMemory::M, 0, 100, std::nullopt})), "%MW100");
    settings.family = kSmart;
    settings.start = 100;
    EXPECT_EQ(holdAreaText(settings), "VB100");
}

// The pointer form reads back as the same area: the look-up hands it to the
// start field, which parses it again.
TEST(FamilyAtlas, HoldPointerTextReadsBack) {
    ModbusSettings settings;
    settings.family = k1200;
    EXPECT_EQ(holdPointerText(settings), "");
    for (const HoldArea area : {HoldArea{HeldMemory::DB, 10, 4, 100}, HoldArea{HeldMemory::M, 0, 100, 5}}) {
        const std::string text = holdPointerText(withHoldArea(settings, area));
        const auto back = parseHoldArea(text, k1200);
        ASSERT_EQ(failureOf(back), nullptr) << text;
        EXPECT_EQ(std::get<HoldArea>(back), area) << text;
    }
    EXPECT_EQ(holdPointerText(withHoldArea(settings, {HeldMemory::DB, 10, 0, 100})),
              "P#DB10.DBX0.0 WORD 100");
    EXPECT_EQ(holdPointerText(withHoldArea(settings, {HeldMemory::DB, 10, 0, std::nullopt})), "");
    settings.family = kSmart;
    EXPECT_EQ(holdPointerText(settings), "");
}

} // namespace
} // namespace tarnovel
