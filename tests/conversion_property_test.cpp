// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Every row of the windows' float arithmetic against the exact address model
// over the whole useful domain, so any drift of the float stepping shows up.
#include "conversion/address_model.h"
#include "conversion/conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tarnovel {
namespace {

// Splits a running bit count into byte and bit, eight bits to a byte: 807 gives "100.7". The count
// must not be negative.
std::string bitText(long long bitIndex) {
    return std::to_string(bitIndex / 8) + "." + std::to_string(bitIndex % 8);
}

// Compares a table with the expected texts; returns "" or the first mismatch.
template <typename Expected>
std::string mismatch(const ConversionOutcome &outcome, const std::string &input, Expected expected) {
    // A refusal counts as a mismatch, so a test that expects "" also requires the inputs of its
    // sweep to be accepted.
    if (!outcome.isTable()) {
        return input + ": failure " + std::string(failureId(outcome.failure()));
    }
    for (int r = 0; r < kRowCount; ++r) {
        const auto [plc, modbus] = expected(r);
        const auto &row = outcome.table()[r];
        // The first row's PLC text is not compared, since that row stands for the input as typed;
        // its Modbus text is.
        if ((r > 0 && row.plc != plc) || row.modbus != modbus) {
            return input + " row " + std::to_string(r + 1) + ": " + row.plc + "/" + row.modbus +
                   ", expected " + plc + "/" + modbus;
        }
    }
    return {};
}

// The exact model's reference of a PLC address, as the windows count it.
long long modelReference(PlcArea area, long long byte, long long bit = 0, long long start = 0) {
    // The casts narrow without a check, so callers must pass a bit from 0 to 7 and a byte and
    // start that fit 32 bits.
    return referenceNumber(placeOf({area, static_cast<std::uint32_t>(byte), static_cast<std::uint8_t>(bit)},
                                   static_cast<std::uint32_t>(start)));
}

struct BitAreaCase {
    AreaKind kind;
    PlcArea area;
    const char *format;
};

TEST(ModelAgreement, BitAreas) {
    for (const auto &area : {BitAreaCase{AreaKind::IBit, PlcArea::I, "%lld"},
                             BitAreaCase{AreaKind::QBit, PlcArea::Q, "%05lld"}}) {
        // One state serves the whole sweep of an area, so whatever a call leaves in it is there
        // for the next one.
        AreaState state;
        for (long long first = 0; first < 65536LL * 8; ++first) {
            const std::string input = bitText(first);
            const auto outcome = generateBitRows(area.kind, input, state);
            const auto failure = mismatch(outcome, input, [&](int r) {
                char modbus[24];
                const long long bitIndex = first + r;
                std::snprintf(modbus, sizeof modbus, area.format,
                              modelReference(area.area, bitIndex / 8, bitIndex % 8));
                return std::pair{bitText(first + r), std::string(modbus)};
            });
            ASSERT_EQ(failure, "");
        }
    }
}

TEST(ModelAgreement, VWords) {
    for (long long start : {0, 1, 2, 3, 100, 101, 4096, 10001}) {
        AreaState state;
        // A word must have the parity of the start, so start 101 is swept over 1, 3, 5 and so on.
        // Words below the start are included.
        for (long long word = start % 2; word <= 65534; word += 2) {
            const std::string input = std::to_string(word);
            const auto outcome = generateWordRows(input, std::to_string(start), state);
            const auto failure = mismatch(outcome, input, [&](int r) {
                const long long v = word + 2LL * r;
                return std::pair{std::to_string(v), std::to_string(modelReference(PlcArea::VW, v, 0, start))};
            });
            ASSERT_EQ(failure, "") << "start " << start;
        }
    }
}

// The register and, as two decimals, the bit within it.
std::string vBitModbus(long long bitIndex, long long start) {
    const auto location = placeOf(
        {PlcArea::VBit, static_cast<std::uint32_t>(bitIndex / 8), static_cast<std::uint8_t>(bitIndex % 8)},
        static_cast<std::uint32_t>(start));
    char text[32];
    // The bit is read without a check, so the model must supply one for this area. It is padded to
    // two digits, as in 40051.08.
    std::snprintf(text, sizeof text, "%lld.%02d", static_cast<long long>(referenceNumber(location)),
                  static_cast<int>(*location.bit));
    return text;
}

void checkVBits(long long start, long long firstByte, long long lastByte, long long byteStep) {
    AreaState state;
    for (long long byteNumber = firstByte; byteNumber <= lastByte; byteNumber += byteStep) {
        for (long long bit = 0; bit < 8; ++bit) {
            const long long first = byteNumber * 8 + bit;
            const std::string input = bitText(first);
            const auto outcome = generateVBitRows(input, std::to_string(start), state);
            const auto failure = mismatch(outcome, input, [&](int r) {
                return std::pair{bitText(first + r), vBitModbus(first + r, start)};
            });
            // The assertion leaves only this helper, so after a mismatch the calling test still
            // goes on to its next sweep.
            ASSERT_EQ(failure, "") << "start " << start;
        }
    }
}

TEST(ModelAgreement, VBits) {
    for (long long start : {0, 1, 2, 3, 100, 1001}) {
        checkVBits(start, 0, 20479, 1);
    }
}

TEST(ModelAgreement, VBitsUpToTheLastRegisterAFloatKeepsTwoDecimalsFor) {
    for (long long start : {0, 1, 4096}) {
        // The odd step alternates between even and odd bytes. It ends at 179996, so the next call
        // walks the last bytes singly. Byte 180000 with start 0 lies in register 130001; from
        // 131072 on, neighbouring floats are 1/64 apart, too coarse for steps of 0.01.
        checkVBits(start, 20480, 180000, 7);
        checkVBits(start, 179990, 180000, 1);
    }
}

} // namespace
} // namespace tarnovel
