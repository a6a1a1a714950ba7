// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/number_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tarnovel {
namespace {

struct FormatCase {
    float value;
    const char *pattern;
    const char *text;
};

class FormatFixedTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatFixedTest, RoundsTheDecimalValueHalvesAwayFromZero) {
    const auto &c = GetParam();
    EXPECT_EQ(formatFixed(c.value, c.pattern), c.text);
}

INSTANTIATE_TEST_SUITE_P(Patterns, FormatFixedTest,
                         testing::Values(FormatCase{0.25F, "0.0", "0.3"}, FormatCase{14.0F, "00000", "00014"},
                                         FormatCase{123456.0F, "00000", "123456"},
                                         FormatCase{40051.08F, "0.00", "40051.08"},
                                         FormatCase{100.7F, "0.0", "100.7"}, FormatCase{0.7F, "0.00", "0.70"},
                                         FormatCase{0.6F, "0.00", "0.60"}, FormatCase{0.0F, "0.0", "0.0"},
                                         FormatCase{9.96F, "0.0", "10.0"},
                                         FormatCase{99999.5F, "0", "100000"},
                                         FormatCase{10023.5F, "0", "10024"}, FormatCase{-2.5F, "0", "-3"},
                                         FormatCase{-0.04F, "0.0", "0.0"}, FormatCase{1e-45F, "0.00", "0.00"},
                                         FormatCase{3.4e38F, "0", "339999995214436424907732413799364296704"}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(NumberText, OnlyAsciiDigitsWithAtMostOnePoint) {
    for (const char *text : {"0", "12", "12.", ".5", "0.74", "007"}) {
        EXPECT_TRUE(isNumberText(text)) << text;
    }
    for (const char *text :
         {"", ".", "..", "1.2.3", " 12", "12 ", "1e5", "-1", "+1", "12,3", "１２", "0x10"}) {
        EXPECT_FALSE(isNumberText(text)) << text;
        EXPECT_FALSE(parseSingle(text).has_value()) << text;
        EXPECT_FALSE(parseDouble(text).has_value()) << text;
        EXPECT_FALSE(parseLong(std::string_view(text)).has_value()) << text;
    }
}

TEST(ParseSingle, RoundsToFloatAndRefusesWhatAFloatCannotHold) {
    EXPECT_EQ(parseSingle("100.7"), 100.7F);
    EXPECT_EQ(parseSingle("1.9999999"), 1.9999999F);
    EXPECT_EQ(parseSingle("340282346638528859811704183484516925440"), std::numeric_limits<float>::max());
    EXPECT_FALSE(parseSingle("340282366920938463463374607431768211456").has_value()); // 2^128
    EXPECT_FALSE(parseSingle(std::string(100000, '9')).has_value());
    // Too small to represent is zero, not a failure.
    EXPECT_EQ(parseSingle("0." + std::string(60, '0') + "1"), 0.0F);
    EXPECT_EQ(parseSingle(std::string(100000, '0') + "5"), 5.0F);
    EXPECT_EQ(parseDouble("1" + std::string(100, '0')), 1e100);
    EXPECT_FALSE(parseDouble("1" + std::string(400, '0')).has_value());
}

TEST(ParseLong, RoundsHalfToEvenWithin32Bits) {
    EXPECT_EQ(parseLong(std::string_view("101")), 101);
    EXPECT_EQ(parseLong(3.5), 4);
    EXPECT_EQ(parseLong(2.5), 2);
    EXPECT_EQ(parseLong(-2.5), -2);
    EXPECT_EQ(parseLong(2.5000001), 3);
    EXPECT_EQ(parseLong(2147483647.0), 2147483647);
    EXPECT_EQ(parseLong(-2147483648.0), -2147483647 - 1);
    EXPECT_EQ(parseLong(2147483647.4), 2147483647);
    EXPECT_FALSE(parseLong(2147483647.5).has_value());
    EXPECT_FALSE(parseLong(-2147483648.6).has_value());
    EXPECT_FALSE(parseLong(std::string_view("4294967296")).has_value());
    EXPECT_FALSE(parseLong(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(parseLong(std::numeric_limits<double>::quiet_NaN()).has_value());
}

TEST(IntPart, IsTheFloorOfTheStoredValue) {
    EXPECT_EQ(intPart(1.9999999F), 1.0F);
    EXPECT_EQ(intPart(2.0F), 2.0F);
    EXPECT_EQ(intPart(2.5), 2.0);
}

TEST(SingleToText, AtMostSevenSignificantDigits) {
    EXPECT_EQ(singleToText(40051.0F), "40051");
    EXPECT_EQ(singleToText(0.5F), "0.5");
    EXPECT_EQ(singleToText(1234567.0F), "1234567");
    EXPECT_EQ(singleToText(40051.08F), "40051.08");
    EXPECT_EQ(singleToText(1.0F / 3.0F), "0.3333333");
}

TEST(DisplayedFractions, CompareOnlyRoundedValues) {
    // The float nearest 0.7 is 0.699999988 but displays, and compares, as 0.7.
    EXPECT_EQ(oneDecimalFraction(0.7F), 0.7);
    EXPECT_FALSE(oneDecimalFraction(0.7F) > 0.7);
    EXPECT_TRUE(oneDecimalFraction(0.75F) > 0.7);
    EXPECT_EQ(oneDecimalFraction(100.7F), 0.7);
    EXPECT_TRUE(twoDecimalFraction(0.7F) > 0.6);
    EXPECT_FALSE(twoDecimalFraction(0.6F) > 0.6);
    EXPECT_EQ(twoDecimalFraction(0.74F), 0.74);
    EXPECT_EQ(fractionOf(12.25F), 0.25F);
}

} // namespace
} // namespace tarnovel
