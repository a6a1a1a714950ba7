// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/number_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tarnovel {
namespace {

struct TenthsCase {
    float value;
    const char *text;
};

std::string shown(Tenths t) {
    return std::to_string(t.whole) + "." + std::to_string(t.tenth);
}

class TenthsTest : public testing::TestWithParam<TenthsCase> {};

TEST_P(TenthsTest, RoundsTheShortestTextHalvesUp) {
    const auto &c = GetParam();
    EXPECT_EQ(shown(tenthsOf(c.value)), c.text);
}

INSTANTIATE_TEST_SUITE_P(Values, TenthsTest,
                         testing::Values(TenthsCase{0.25F, "0.3"}, TenthsCase{100.7F, "100.7"},
                                         TenthsCase{0.0F, "0.0"}, TenthsCase{9.96F, "10.0"},
                                         TenthsCase{524286.96F, "524287.0"}, TenthsCase{1e-45F, "0.0"},
                                         TenthsCase{0.74F, "0.7"}, TenthsCase{0.75F, "0.8"},
                                         TenthsCase{3.4e38F, "9007199254740992.0"}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(NumberText, OnlyAsciiDigitsWithAtMostOnePoint) {
    for (const char *text : {"0", "12", "12.", ".5", "0.74", "007"}) {
        EXPECT_TRUE(isNumberText(text)) << text;
    }
    for (const char *text :
         {"", ".", "..", "1.2.3", " 12", "12 ", "1e5", "-1", "+1", "12,3", "１２", "0x10"}) {
        EXPECT_FALSE(isNumberText(text)) << text;
        EXPECT_FALSE(parseSingle(text).has_value()) << text;
        EXPECT_FALSE(readWholeNumber(text).has_value()) << text;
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
}

TEST(DisplayedFractions, CompareOnlyRoundedValues) {
    // The float nearest 0.7 is 0.699999988 but displays, and compares, as 0.7.
    EXPECT_EQ(fractionTenths(0.7F), 7);
    EXPECT_EQ(fractionTenths(100.7F), 7);
    EXPECT_EQ(fractionTenths(0.75F), 8);
    EXPECT_EQ(fractionTenths(12.96F), 10);
    EXPECT_EQ(fractionTenths(3.0F), 0);
}

} // namespace
} // namespace tarnovel
