// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The fast rounding must agree with rounding the shortest round-trip text.
#include "conversion/fixed_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace tarnovel::detail {
namespace {

constexpr FixedPattern kPatterns[] = {{1, 0}, {5, 0}, {1, 1}, {1, 2}};

std::string disagreement(float value) {
    for (const auto pattern : kPatterns) {
        const auto fast = formatFixedText(value, pattern);
        const auto reference = formatFixedByShortestText(value, pattern);
        if (fast.view() != reference.view()) {
            char bits[16];
            std::snprintf(bits, sizeof bits, "%08x", std::bit_cast<std::uint32_t>(value));
            return std::string(fast.view()) + " != " + std::string(reference.view()) + " for float 0x" + bits;
        }
    }
    return {};
}

TEST(FixedText, AgreesWithTheShortestTextRouteOnRandomFloats) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<std::uint32_t> anyBits;
    for (int i = 0; i < 400000; ++i) {
        const auto value = std::bit_cast<float>(anyBits(random));
        if (std::isfinite(value)) {
            ASSERT_EQ(disagreement(value), "");
        }
    }
    std::uniform_real_distribution<float> addresses(0.0F, 1048576.0F);
    for (int i = 0; i < 400000; ++i) {
        ASSERT_EQ(disagreement(addresses(random)), "");
    }
}

TEST(FixedText, AgreesNextToEveryDecimalAndHalfPoint) {
    // The floats around k/200 within a byte, for bytes of every magnitude used.
    for (double byteNumber : {0.0, 1.0, 12.0, 100.0, 40051.0, 65535.0, 131071.0, 524287.0}) {
        for (int k = 0; k <= 200; ++k) {
            float value = static_cast<float>(byteNumber + k / 200.0);
            for (int i = 0; i < 8; ++i) {
                value = std::nextafter(value, 0.0F);
            }
            for (int i = 0; i < 17; ++i) {
                ASSERT_EQ(disagreement(value), "");
                value = std::nextafter(value, 1e9F);
            }
        }
    }
}

} // namespace
} // namespace tarnovel::detail
