// Every row against the closed-form Modbus mapping over the whole useful
// domain, so any drift of the float stepping shows up.
#include "conversion/conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tarnovel {
namespace {

std::string bitText(long long bitIndex) {
    return std::to_string(bitIndex / 8) + "." + std::to_string(bitIndex % 8);
}

// Compares a table with the expected texts; returns "" or the first mismatch.
template <typename Expected>
std::string mismatch(const ConversionOutcome &outcome, const std::string &input, Expected expected) {
    if (!outcome.isTable()) {
        return input + ": message " + outcome.message();
    }
    for (int r = 0; r < kRowCount; ++r) {
        const auto [plc, modbus] = expected(r);
        const auto &row = outcome.table()[r];
        if ((r > 0 && row.plc != plc) || row.modbus != modbus) {
            return input + " row " + std::to_string(r + 1) + ": " + row.plc + "/" + row.modbus +
                   ", expected " + plc + "/" + modbus;
        }
    }
    return {};
}

struct BitAreaCase {
    AreaKind kind;
    long long offset;
    const char *format;
};

TEST(ClosedForm, BitAreasGiveOffsetPlus8nPlusBitPlus1) {
    for (const auto &area :
         {BitAreaCase{AreaKind::IBit, 10000, "%lld"}, BitAreaCase{AreaKind::QBit, 0, "%05lld"}}) {
        AreaState state;
        for (long long first = 0; first < 65536LL * 8; ++first) {
            const std::string input = bitText(first);
            const auto outcome = generateBitRows(area.kind, input, state);
            const auto failure = mismatch(outcome, input, [&](int r) {
                char modbus[24];
                std::snprintf(modbus, sizeof modbus, area.format, area.offset + first + r + 1);
                return std::pair{bitText(first + r), std::string(modbus)};
            });
            ASSERT_EQ(failure, "");
        }
    }
}

TEST(ClosedForm, VWordIsRegister40001PlusHalfTheDistanceFromStart) {
    for (long long start : {0, 1, 2, 3, 100, 101, 4096, 10001}) {
        AreaState state;
        for (long long word = start % 2; word <= 65534; word += 2) {
            const std::string input = std::to_string(word);
            const auto outcome = generateWordRows(input, std::to_string(start), state);
            const auto failure = mismatch(outcome, input, [&](int r) {
                const long long v = word + 2LL * r;
                return std::pair{std::to_string(v), std::to_string(40001 + (v - start) / 2)};
            });
            ASSERT_EQ(failure, "") << "start " << start;
        }
    }
}

long long floorHalf(long long value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// Byte n is the high byte (bits 8 to 15) when it has the parity of the start.
std::string vBitModbus(long long bitIndex, long long start) {
    const long long byteNumber = bitIndex / 8;
    const long long distance = byteNumber - start;
    const long long bit = bitIndex % 8 + (distance % 2 == 0 ? 8 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", 40001 + floorHalf(distance), bit);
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
            ASSERT_EQ(failure, "") << "start " << start;
        }
    }
}

TEST(ClosedForm, VBitIsTheRegisterOfItsWordWithHighOrLowByteBit) {
    for (long long start : {0, 1, 2, 3, 100, 1001}) {
        checkVBits(start, 0, 20479, 1);
    }
}

TEST(ClosedForm, VBitHoldsUpToTheLastRegisterAFloatKeepsTwoDecimalsFor) {
    for (long long start : {0, 1, 4096}) {
        checkVBits(start, 20480, 180000, 7);
        checkVBits(start, 179990, 180000, 1);
    }
}

} // namespace
} // namespace tarnovel
