// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The exact address model: forward and reverse tables, every failure, and
// round trips over every address Modbus can reach.
#include "conversion/address_model.h"
#include "conversion/data_type.h"

#include "tests/failure_ids.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace tarnovel {
namespace {

// "V100.0 hr 50 r5=40051 r6=400051 bit=8 high", with count, warnings and missing forms when they apply.
std::string describe(const Result<AddressConversion> &result) {
    // A failure is described by its identifier alone, so one expected string in a table row can
    // stand for either outcome.
    if (const auto *failure = failureOf(result)) {
        return std::string(failureId(*failure));
    }
    const auto &[plc, location] = std::get<AddressConversion>(result);
    // The offset is printed with its sign, because an address below the start converts to a
    // negative one: VW0 with start 2 gives "hr -1".
    std::string text = plcText(plc) + " " + std::string(protocolName(location.table)) + " " +
                       std::to_string(location.offset);
    char number[16];
    // Five digits end at offset 9998. VW19996 still has 49999, but VW19998 at offset 9999 has no
    // such form and the part is left out. The zero padding keeps the table digit of a coil: offset
    // 13 is 00014, not 14.
    if (const auto r5 = reference5(location)) {
        std::snprintf(number, sizeof number, "%05u", *r5);
        text += std::string(" r5=") + number;
    }
    // Six digits reach offset 65535, as in 465536, so in these tables this part is missing only
    // for offsets below zero.
    if (const auto r6 = reference6(location)) {
        std::snprintf(number, sizeof number, "%06u", *r6);
        text += std::string(" r6=") + number;
    }
    // One register or bit is the usual case and stays unsaid. A VD gives count=2, and a whole byte
    // of inputs or outputs gives count=8.
    if (location.count != 1) {
        text += " count=" + std::to_string(location.count);
    }
    // This asks whether there is a bit, not whether it is nonzero: V100.0 with start 1 has to
    // print "bit=0".
    if (location.bit) {
        text += " bit=" + std::to_string(*location.bit);
    }
    // The half tells which byte of the register is meant. It appears for V bits and VB, and is
    // None for whole words and for the other areas.
    if (location.half != ByteHalf::None) {
        text += location.half == ByteHalf::High ? " high" : " low";
    }
    // The position of each name is the number of its warning in the bit set, so the order here
    // must follow the order of the warnings, and a new warning needs a name at its own position.
    // The expected strings list several warnings in this same order.
    const char *warningNames[] = {" beyond-family", " six-digit-only", " below-start", " beyond-protocol"};
    for (std::size_t w = 0; w < kWarningCount; ++w) {
        if (location.warnings.test(w)) {
            text += warningNames[w];
        }
    }
    return text;
}

// One row of the tables below. The expected text is compared whole, so a row also proves that no
// unlisted warning, bit or count appears.
struct ModelCase {
    std::string input;
    std::uint32_t start;
    CpuFamily family;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages, in
// place of a dump of the object's bytes.
void PrintTo(const ModelCase &c, std::ostream *out) {
    *out << "\"" << c.input << "\" start " << c.start;
}

// GoogleTest takes only letters, digits and underscores in a parameter's name and wants each name
// unique within its instantiation. The start and the family are part of the name because the same
// input recurs with other settings, such as VW131070 for both families.
std::string caseName(const testing::TestParamInfo<ModelCase> &info) {
    std::string name = info.param.input + "_start_" + std::to_string(info.param.start) +
                       (info.param.family == CpuFamily::S7_200 ? "_s7_200" : "");
    // Bytes of other scripts as hex, so that full-width rows keep their own names.
    std::string safe;
    for (const char c : name) {
        // Plain char may be signed, and a negative value would break both the shift below and
        // std::isalnum, which is defined only for unsigned char values and EOF.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // Two hex digits, high nibble first. Without them "V100。0" and "V100、0" would both
            // become "V100___0" and collide; as hex they differ in e38082 and e38081.
            safe += "0123456789abcdef"[byte >> 4];
            safe += "0123456789abcdef"[byte & 15U];
        } else {
            safe += std::isalnum(byte) ? c : '_';
        }
    }
    return safe;
}

// The fixture holds no state. It exists so that the tables instantiated on it share the single
// test body below, whichever direction they convert.
class AddressModelTest : public testing::TestWithParam<ModelCase> {};

TEST_P(AddressModelTest, Converts) {
    const auto &c = GetParam();
    // The direction is not passed in: convertAddress tells a PLC address from a Modbus reference
    // by the text alone.
    EXPECT_EQ(describe(convertAddress(c.input, {c.start, c.family})), c.expected);
}

constexpr auto kSmart = CpuFamily::Smart;
constexpr auto kS7 = CpuFamily::S7_200;

// For bits the offset is byte * 8 + bit, so I12.3 is 99 and its reference 10001 + 99 = 10100. For
// V it is (byte - start) / 2, rounded down even below zero: V0.0 with start 1 is one byte short
// and gives -1. An even distance is the high byte, whose bits count from 8. VD19996 keeps r5=49999
// yet is six-digit-only, because its second register is at offset 9999. Rows around a family's
// limit come in pairs, such as Q15.7 and Q16.0.
INSTANTIATE_TEST_SUITE_P(
    Forward, AddressModelTest,
    testing::Values(
        ModelCase{"I12.3", 0, kSmart, "I12.3 di 99 r5=10100 r6=100100"},
        ModelCase{"q1.5", 0, kSmart, "Q1.5 coil 13 r5=00014 r6=000014"},
        ModelCase{" AIW4 ", 0, kSmart, "AIW4 ir 2 r5=30003 r6=300003"},
        ModelCase{"\xE3\x80\x80VW100\xC2\xA0", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
        ModelCase{"V100.0", 0, kSmart, "V100.0 hr 50 r5=40051 r6=400051 bit=8 high"},
        ModelCase{"v101.7", 0, kSmart, "V101.7 hr 50 r5=40051 r6=400051 bit=7 low"},
        ModelCase{"VB100", 0, kSmart, "VB100 hr 50 r5=40051 r6=400051 high"},
        ModelCase{"VB101", 0, kSmart, "VB101 hr 50 r5=40051 r6=400051 low"},
        ModelCase{"VW100", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
        ModelCase{"VD100", 0, kSmart, "VD100 hr 50 r5=40051 r6=400051 count=2"},
        ModelCase{"VW 101", 1, kSmart, "VW101 hr 50 r5=40051 r6=400051"},
        ModelCase{"V101.0", 1, kSmart, "V101.0 hr 50 r5=40051 r6=400051 bit=8 high"},
        ModelCase{"VB5", 3, kSmart, "VB5 hr 1 r5=40002 r6=400002 high"},
        ModelCase{"V100.0", 1, kSmart, "V100.0 hr 49 r5=40050 r6=400050 bit=0 low"},
        ModelCase{"V0.0", 1, kSmart, "V0.0 hr -1 bit=0 low below-start"},
        ModelCase{"VW0", 2, kSmart, "VW0 hr -1 below-start"},
        ModelCase{"VW19996", 0, kSmart, "VW19996 hr 9998 r5=49999 r6=409999"},
        ModelCase{"VW19998", 0, kSmart, "VW19998 hr 9999 r6=410000 six-digit-only"},
        ModelCase{"VD19996", 0, kSmart, "VD19996 hr 9998 r5=49999 r6=409999 count=2 six-digit-only"},
        ModelCase{"VW19999", 1, kSmart, "VW19999 hr 9999 r6=410000 six-digit-only"},
        ModelCase{"VW131070", 0, kS7, "VW131070 hr 65535 r6=465536 six-digit-only"},
        ModelCase{"VW131070", 0, kSmart, "VW131070 hr 65535 r6=465536 beyond-family six-digit-only"},
        ModelCase{"Q15.7", 0, kS7, "Q15.7 coil 127 r5=00128 r6=000128"},
        ModelCase{"Q16.0", 0, kS7, "Q16.0 coil 128 r5=00129 r6=000129 beyond-family"},
        ModelCase{"Q31.7", 0, kSmart, "Q31.7 coil 255 r5=00256 r6=000256"},
        ModelCase{"Q32.0", 0, kSmart, "Q32.0 coil 256 r5=00257 r6=000257 beyond-family"},
        ModelCase{"I15.7", 0, kS7, "I15.7 di 127 r5=10128 r6=100128"},
        ModelCase{"I32.0", 0, kSmart, "I32.0 di 256 r5=10257 r6=100257 beyond-family"},
        ModelCase{"AIW62", 0, kS7, "AIW62 ir 31 r5=30032 r6=300032"},
        ModelCase{"AIW64", 0, kS7, "AIW64 ir 32 r5=30033 r6=300033 beyond-family"},
        ModelCase{"AIW110", 0, kSmart, "AIW110 ir 55 r5=30056 r6=300056"},
        ModelCase{"AIW112", 0, kSmart, "AIW112 ir 56 r5=30057 r6=300057 beyond-family"},
        ModelCase{"Q8191.7", 0, kSmart, "Q8191.7 coil 65535 r6=065536 beyond-family six-digit-only"}),
    caseName);

// References count from one and "hr 50" from zero, so 40051 and "hr 50" are the same register, at
// byte start + 100. A suffix of 8 or more picks the even byte and a lower one the odd byte:
// 40051.08 is V100.0, 40051.00 is V101.0. A register without a suffix comes back as a word.
INSTANTIATE_TEST_SUITE_P(
    Reverse, AddressModelTest,
    testing::Values(ModelCase{"40051", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
                    ModelCase{"400051", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
                    ModelCase{"40051", 1, kSmart, "VW101 hr 50 r5=40051 r6=400051"},
                    ModelCase{"40051.08", 0, kSmart, "V100.0 hr 50 r5=40051 r6=400051 bit=8 high"},
                    ModelCase{"400051.08", 0, kSmart, "V100.0 hr 50 r5=40051 r6=400051 bit=8 high"},
                    ModelCase{"40051.00", 0, kSmart, "V101.0 hr 50 r5=40051 r6=400051 bit=0 low"},
                    ModelCase{"40051.15", 1, kSmart, "V101.7 hr 50 r5=40051 r6=400051 bit=15 high"},
                    ModelCase{"00014", 0, kSmart, "Q1.5 coil 13 r5=00014 r6=000014"},
                    ModelCase{"000014", 0, kSmart, "Q1.5 coil 13 r5=00014 r6=000014"},
                    ModelCase{"10100", 0, kSmart, "I12.3 di 99 r5=10100 r6=100100"},
                    ModelCase{"100100", 0, kSmart, "I12.3 di 99 r5=10100 r6=100100"},
                    ModelCase{"30003", 0, kSmart, "AIW4 ir 2 r5=30003 r6=300003"},
                    ModelCase{"300003", 0, kSmart, "AIW4 ir 2 r5=30003 r6=300003"},
                    ModelCase{"49999", 0, kSmart, "VW19996 hr 9998 r5=49999 r6=409999"},
                    ModelCase{"410000", 0, kSmart, "VW19998 hr 9999 r6=410000 six-digit-only"},
                    ModelCase{"415001", 0, kSmart, "VW30000 hr 15000 r6=415001 six-digit-only"},
                    ModelCase{"465536", 0, kS7, "VW131070 hr 65535 r6=465536 six-digit-only"},
                    ModelCase{"065536", 0, kSmart,
                              "Q8191.7 coil 65535 r6=065536 beyond-family six-digit-only"},
                    ModelCase{"hr 50", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
                    ModelCase{"HR:0x32", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
                    ModelCase{" hr : 50 ", 10, kSmart, "VW110 hr 50 r5=40051 r6=400051"},
                    ModelCase{"coil 13", 0, kSmart, "Q1.5 coil 13 r5=00014 r6=000014"},
                    ModelCase{"di 99", 0, kSmart, "I12.3 di 99 r5=10100 r6=100100"},
                    ModelCase{"ir 2", 0, kSmart, "AIW4 ir 2 r5=30003 r6=300003"}),
    caseName);

// As a Chinese input method types them: full-width ASCII forms, 。 and ：.
INSTANTIATE_TEST_SUITE_P(
    FullWidth, AddressModelTest,
    testing::Values(ModelCase{"ＶＷ１００", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
                    ModelCase{"V100。0", 0, kSmart, "V100.0 hr 50 r5=40051 r6=400051 bit=8 high"},
                    ModelCase{"40051：8", 0, kSmart, "V100.0 hr 50 r5=40051 r6=400051 bit=8 high"},
                    ModelCase{"ｈｒ：５０", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
                    ModelCase{"ｉ１２．３", 0, kSmart, "I12.3 di 99 r5=10100 r6=100100"},
                    ModelCase{"ＶＷ１０１", 0, kSmart, "word-straddles"},
                    ModelCase{"Ｍ０．０", 0, kSmart, "unmapped-area"},
                    ModelCase{"V100、0", 0, kSmart, "malformed"}),
    caseName);

// Several rows sit one step past an accepted value. VD131070 is refused although VW131070
// converts, because its second register would be 65536. VW100 fails with start 1, since an odd
// distance from the start spreads the word over two registers. A bit of 8 or more is reported as
// such, but a padded one, as in I12.03, is malformed. "hr 1" with the largest start overflows 32
// bits when the byte number is formed.
INSTANTIATE_TEST_SUITE_P(
    Failures, AddressModelTest,
    testing::Values(
        ModelCase{"", 0, kSmart, "empty"}, ModelCase{" \t ", 0, kSmart, "empty"},
        ModelCase{"X1", 0, kSmart, "unknown-area"}, ModelCase{"L0.0", 0, kSmart, "unknown-area"},
        ModelCase{"M0.0", 0, kSmart, "unmapped-area"}, ModelCase{"MB10", 0, kSmart, "unmapped-area"},
        ModelCase{"SMB0", 0, kSmart, "unmapped-area"}, ModelCase{"S0.1", 0, kSmart, "unmapped-area"},
        ModelCase{"T37", 0, kSmart, "unmapped-area"}, ModelCase{"C10", 0, kSmart, "unmapped-area"},
        ModelCase{"HC0", 0, kSmart, "unmapped-area"}, ModelCase{"AC0", 0, kSmart, "unmapped-area"},
        ModelCase{"AQW0", 0, kSmart, "unmapped-area"}, ModelCase{"I12", 0, kSmart, "missing-bit"},
        ModelCase{"V100", 0, kSmart, "missing-bit"}, ModelCase{"I12.8", 0, kSmart, "bit-above-7"},
        ModelCase{"V1.10", 0, kSmart, "bit-above-7"}, ModelCase{"I12.03", 0, kSmart, "malformed"},
        ModelCase{"VW100.0", 0, kSmart, "malformed"}, ModelCase{"I.3", 0, kSmart, "malformed"},
        ModelCase{"I12.", 0, kSmart, "malformed"}, ModelCase{"VW-2", 0, kSmart, "malformed"},
        ModelCase{"hr 0x", 0, kSmart, "malformed"}, ModelCase{"AIW3", 0, kSmart, "odd-aiw"},
        ModelCase{"VW101", 0, kSmart, "word-straddles"}, ModelCase{"VW100", 1, kSmart, "word-straddles"},
        ModelCase{"VD1", 0, kSmart, "word-straddles"}, ModelCase{"20001", 0, kSmart, "reference-outside"},
        ModelCase{"50000", 0, kSmart, "reference-outside"},
        ModelCase{"065537", 0, kSmart, "reference-outside"},
        ModelCase{"465537", 0, kSmart, "reference-outside"}, ModelCase{"40000", 0, kSmart, "reference-zero"},
        ModelCase{"000000", 0, kSmart, "reference-zero"}, ModelCase{"4", 0, kSmart, "reference-length"},
        ModelCase{"4000511", 0, kSmart, "reference-length"},
        ModelCase{"40051.16", 0, kSmart, "bit-suffix-above-15"},
        ModelCase{"10100.01", 0, kSmart, "bit-suffix-not-holding"},
        ModelCase{"hr 65536", 0, kSmart, "beyond-protocol-range"},
        ModelCase{"Q8192.0", 0, kSmart, "beyond-protocol-range"},
        ModelCase{"VW131072", 0, kSmart, "beyond-protocol-range"},
        ModelCase{"VD131070", 0, kSmart, "beyond-protocol-range"},
        ModelCase{"I4294967296.0", 0, kSmart, "number-too-large"},
        ModelCase{"hr 4294967296", 0, kSmart, "number-too-large"},
        ModelCase{"hr 0x100000000", 0, kSmart, "number-too-large"},
        ModelCase{"hr 1", 4294967295U, kSmart, "number-too-large"}),
    caseName);

// A ":TYPE" suffix decides the span of a reference and must fit a PLC address.
class TypedAddressTest : public testing::TestWithParam<ModelCase> {};

// The same comparison as above, but with the suffix split off first and handed on as a type of its
// own.
TEST_P(TypedAddressTest, Converts) {
    const auto &c = GetParam();
    // A numeric suffix goes through here too and must still mean a bit: "40051:8" has to give bit
    // 8, not an unknown type.
    const auto typed = splitTypeSuffix(c.input);
    EXPECT_EQ(describe(convertTyped(typed.address, typed.type, {c.start, c.family})), c.expected);
}

// A type widens a reference: 40051:REAL takes two registers and comes back as VD100. For a PLC
// address it only confirms the size, so VW100:REAL does not fit. BYTE on coils needs an offset
// divisible by eight: 00009 is offset 8 and gives QB1, while 00010 is offset 9 and is refused.
// 465536:REAL fails on range, because the second register would lie past 65535.
INSTANTIATE_TEST_SUITE_P(
    Types, TypedAddressTest,
    testing::Values(ModelCase{"40051:REAL", 0, kSmart, "VD100 hr 50 r5=40051 r6=400051 count=2"},
                    ModelCase{"40051:dint", 100, kSmart, "VD200 hr 50 r5=40051 r6=400051 count=2"},
                    ModelCase{"hr 50:Float", 0, kSmart, "VD100 hr 50 r5=40051 r6=400051 count=2"},
                    ModelCase{"40051:WORD", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
                    ModelCase{"VD100:REAL", 0, kSmart, "VD100 hr 50 r5=40051 r6=400051 count=2"},
                    ModelCase{"VW100:Short", 0, kSmart, "VW100 hr 50 r5=40051 r6=400051"},
                    ModelCase{"VB101:BYTE", 0, kSmart, "VB101 hr 50 r5=40051 r6=400051 low"},
                    ModelCase{"00009:BYTE", 0, kSmart, "QB1 coil 8 r5=00009 r6=000009 count=8"},
                    ModelCase{"40051.08:Bool", 0, kSmart, "V100.0 hr 50 r5=40051 r6=400051 bit=8 high"},
                    ModelCase{"30001:INT", 0, kSmart, "AIW0 ir 0 r5=30001 r6=300001"},
                    ModelCase{"465536:REAL", 0, kSmart, "beyond-protocol-range"},
                    ModelCase{"V100.0:REAL", 0, kSmart, "type-does-not-fit"},
                    ModelCase{"VB100:INT", 0, kSmart, "type-does-not-fit"},
                    ModelCase{"VW100:REAL", 0, kSmart, "type-does-not-fit"},
                    ModelCase{"00001:DINT", 0, kSmart, "type-does-not-fit"},
                    ModelCase{"00010:BYTE", 0, kSmart, "type-does-not-fit"},
                    ModelCase{"30001:REAL", 0, kSmart, "type-does-not-fit"},
                    ModelCase{"40051:BYTE", 0, kSmart, "type-does-not-fit"},
                    ModelCase{"40051:8", 0, kSmart, "V100.0 hr 50 r5=40051 r6=400051 bit=8 high"},
                    ModelCase{"VW100:QWORD", 0, kSmart, "malformed"}),
    caseName);

// The forms other tools write: prefixes, short bit suffixes, whole bytes of
// bits; and the forms they read another way, refused rather than guessed.
INSTANTIATE_TEST_SUITE_P(
    Notations, AddressModelTest,
    testing::Values(
        ModelCase{"4x0001", 0, kSmart, "VW0 hr 0 r5=40001 r6=400001"},
        ModelCase{"4x1", 0, kSmart, "VW0 hr 0 r5=40001 r6=400001"},
        ModelCase{"4X40", 0, kSmart, "VW78 hr 39 r5=40040 r6=400040"},
        ModelCase{"4x0051.08", 0, kSmart, "V100.0 hr 50 r5=40051 r6=400051 bit=8 high"},
        ModelCase{"4x65536", 0, kS7, "VW131070 hr 65535 r6=465536 six-digit-only"},
        ModelCase{"3x0001", 0, kSmart, "AIW0 ir 0 r5=30001 r6=300001"},
        ModelCase{"1x0001", 0, kSmart, "I0.0 di 0 r5=10001 r6=100001"},
        ModelCase{"0x0014", 0, kSmart, "Q1.5 coil 13 r5=00014 r6=000014"},
        ModelCase{"4x0", 0, kSmart, "reference-zero"}, ModelCase{"4x65537", 0, kSmart, "reference-outside"},
        ModelCase{"2x1", 0, kSmart, "reference-outside"}, ModelCase{"4x", 0, kSmart, "malformed"},
        ModelCase{"0x1A", 0, kSmart, "malformed"},
        ModelCase{"40051.8", 0, kSmart, "V100.0 hr 50 r5=40051 r6=400051 bit=8 high"},
        ModelCase{"40051.1", 0, kSmart, "V101.1 hr 50 r5=40051 r6=400051 bit=1 low"},
        ModelCase{"40051:9", 0, kSmart, "V100.1 hr 50 r5=40051 r6=400051 bit=9 high"},
        ModelCase{"400051:15", 0, kSmart, "V100.7 hr 50 r5=40051 r6=400051 bit=15 high"},
        ModelCase{"40051:31", 0, kSmart, "bit-suffix-above-15"},
        ModelCase{"40051.123", 0, kSmart, "malformed"}, ModelCase{"40051:", 0, kSmart, "malformed"},
        ModelCase{"00014:1", 0, kSmart, "bit-suffix-not-holding"},
        ModelCase{"IB12", 0, kSmart, "IB12 di 96 r5=10097 r6=100097 count=8"},
        ModelCase{"qb0", 0, kSmart, "QB0 coil 0 r5=00001 r6=000001 count=8"},
        ModelCase{"QB32", 0, kSmart, "QB32 coil 256 r5=00257 r6=000257 count=8 beyond-family"},
        ModelCase{"IB12.0", 0, kSmart, "malformed"}, ModelCase{"IW0", 0, kSmart, "unmapped-io-word"},
        ModelCase{"QW2", 0, kSmart, "unmapped-io-word"}, ModelCase{"ID0", 0, kSmart, "unmapped-io-word"},
        ModelCase{"MW0", 0, kSmart, "unmapped-area"}, ModelCase{"41", 0, kSmart, "short-form"},
        ModelCase{"401", 0, kSmart, "short-form"}, ModelCase{"4005", 0, kSmart, "short-form"},
        ModelCase{"41.08", 0, kSmart, "short-form"}, ModelCase{"400", 0, kSmart, "reference-length"},
        ModelCase{"041", 0, kSmart, "reference-length"}, ModelCase{"HR100", 0, kSmart, "table-number-joined"},
        ModelCase{"coil5", 0, kSmart, "table-number-joined"}, ModelCase{"hr0", 0, kSmart, "malformed"}),
    caseName);

// The two readings a refused form names.
TEST(AddressModel, AmbiguousFormsNameBothReadings) {
    // Joins the pair with a space, so that one comparison checks both readings and their order.
    const auto readings = [](const char *text) {
        const auto [first, second] = ambiguousReadings(text);
        return first + " " + second;
    };
    // The first reading takes the leading 4 as the table digit and pads the rest, the second pads
    // the whole number on the left into a coil reference.
    EXPECT_EQ(readings("41"), "40001 00041");
    EXPECT_EQ(readings("4005"), "40005 04005");
    // Here the doubt is whether the number counts from one or from zero: register 100 is 40100,
    // offset 100 is 40101.
    EXPECT_EQ(readings("HR100"), "40100 40101");
    // The two readings fall on either side of the five-digit limit: 49999 is its last register,
    // and offset 9999 needs the six-digit 410000.
    EXPECT_EQ(readings("hr9999"), "49999 410000");
    EXPECT_EQ(readings("coil5"), "00005 00006");
}

TEST(AddressModel, FunctionCodesOfEachTable) {
    EXPECT_EQ(functionCodes(ModbusTable::Coil).read, 1);
    // The code for writing a single item comes first, the one for writing several second. Holding
    // registers keep the same order with 6 and 16.
    EXPECT_EQ(functionCodes(ModbusTable::Coil).write, (std::array<std::uint8_t, 2>{5, 15}));
    EXPECT_EQ(functionCodes(ModbusTable::DiscreteInput).read, 2);
    // Discrete inputs are read-only in Modbus, and a pair of zeros stands for having no write
    // function.
    EXPECT_EQ(functionCodes(ModbusTable::DiscreteInput).write, (std::array<std::uint8_t, 2>{0, 0}));
    EXPECT_EQ(functionCodes(ModbusTable::InputRegister).read, 4);
    EXPECT_EQ(functionCodes(ModbusTable::HoldingRegister).read, 3);
    EXPECT_EQ(functionCodes(ModbusTable::HoldingRegister).write, (std::array<std::uint8_t, 2>{6, 16}));
}

// Forward, then back through the reference's own text: the same address, or
// for VB and VD the word whose bytes hold it.
std::string roundTrip(const PlcAddress &address, const ModbusSettings &settings) {
    // The result is an empty string on success and otherwise an explanation that begins with the
    // address, so a failure inside the long loops names the address at fault.
    const auto location = locate(address, settings);
    if (const auto *failure = failureOf(location)) {
        return plcText(address) + ": " + std::string(failureId(*failure));
    }
    const auto &where = std::get<ModbusLocation>(location);
    // The cast needs an offset that is not negative. The callers keep to that by beginning their
    // loops at the start address.
    const std::string reference =
        referenceText({where.table, static_cast<std::uint32_t>(where.offset), where.bit});
    char six[8];
    std::snprintf(six, sizeof six, "%06u", *reference6(where));
    // Only six characters are compared, because the text of a V bit goes on with a suffix, as in
    // 400051.08. The number is worked out a second time by reference6, so the two ways of forming
    // it check each other.
    if (reference.substr(0, 6) != six) {
        return plcText(address) + ": text " + reference;
    }
    // No failure is expected from here on. If parsing or the way back did fail, std::get would
    // throw and GoogleTest would report the exception.
    const auto parsed = parseReference(reference);
    const auto back = plcAddressOf(std::get<ModbusReference>(parsed), settings);
    const auto &plc = std::get<PlcAddress>(back);
    // Bits, words and analog inputs must come back unchanged. The two branches below cover the
    // areas whose reference says less than the address did.
    PlcAddress expected = address;
    if (address.area == PlcArea::VB) {
        // A register reference does not tell which byte was meant, so a VB comes back as its word.
        // With start 0, VB100 is the high half and begins VW100 itself, while VB101 is the low
        // half and belongs to the word one byte earlier.
        const std::uint32_t wordByte = where.half == ByteHalf::High ? address.byte : address.byte - 1;
        expected = {PlcArea::VW, wordByte, 0};
        // The high byte comes first in bytesOfWord. This ties the half reported by locate to the
        // byte order used for splitting words.
        if (bytesOfWord(plc)[where.half == ByteHalf::High ? 0 : 1] != address) {
            return plcText(address) + ": not a byte of " + plcText(plc);
        }
    } else if (address.area == PlcArea::VD) {
        // The reference names only the first of the two registers and carries no count, so a VD
        // returns as the word at its own byte.
        expected = {PlcArea::VW, address.byte, 0};
    }
    return plc == expected ? std::string() : plcText(address) + " came back as " + plcText(plc);
}

TEST(AddressModelRoundTrip, EveryIAndQBitModbusReaches) {
    for (const PlcArea area : {PlcArea::I, PlcArea::Q}) {
        // Byte 8191 is the last one Modbus can reach: 8191 * 8 + 7 = 65535.
        for (std::uint32_t byte = 0; byte <= 8191; ++byte) {
            for (std::uint8_t bit = 0; bit < 8; ++bit) {
                // ASSERT ends the test at the first mismatch. With EXPECT one mistake could report
                // tens of thousands of addresses.
                ASSERT_EQ(roundTrip({area, byte, bit}, {}), "");
            }
        }
    }
}

TEST(AddressModelRoundTrip, EveryAnalogInput) {
    // Analog inputs exist at even bytes only, so the step is two, and the last byte 131070 gives
    // offset 65535.
    for (std::uint32_t byte = 0; byte <= 131070; byte += 2) {
        ASSERT_EQ(roundTrip({PlcArea::AIW, byte, 0}, {}), "");
    }
}

TEST(AddressModelRoundTrip, EveryVAddressUpToVB65535) {
    // Even and odd starts are both needed, because the start's parity decides which bytes are high
    // halves and where words may begin.
    for (const std::uint32_t start : {0U, 1U, 2U, 101U, 4096U}) {
        const ModbusSettings settings{start, CpuFamily::S7_200};
        for (std::uint32_t byte = start; byte <= 65535; ++byte) {
            ASSERT_EQ(roundTrip({PlcArea::VB, byte, 0}, settings), "");
            for (std::uint8_t bit = 0; bit < 8; ++bit) {
                ASSERT_EQ(roundTrip({PlcArea::VBit, byte, bit}, settings), "");
            }
            // Words count from the start, not from zero: with start 101, VW101 fits a register,
            // while VW102 would straddle two and be refused.
            if ((byte - start) % 2 == 0) {
                ASSERT_EQ(roundTrip({PlcArea::VW, byte, 0}, settings), "");
                ASSERT_EQ(roundTrip({PlcArea::VD, byte, 0}, settings), "");
            }
        }
    }
}

TEST(AddressModelRoundTrip, CanonicalTextParsesBack) {
    for (const PlcAddress address :
         {PlcAddress{PlcArea::I, 12, 3}, PlcAddress{PlcArea::Q, 0, 7}, PlcAddress{PlcArea::AIW, 110, 0},
          PlcAddress{PlcArea::VBit, 4294967295U, 7}, PlcAddress{PlcArea::VB, 0, 0},
          PlcAddress{PlcArea::VW, 100, 0}, PlcAddress{PlcArea::VD, 20476, 0}}) {
        // Only the text form is under test, with no settings and no Modbus range. That is why the
        // largest 32-bit byte number is allowed here, although no register reaches it.
        const auto parsed = parsePlcAddress(plcText(address));
        // Checked before the std::get below, which would throw on a failure, and printed with the
        // text that did not parse.
        ASSERT_FALSE(failureOf(parsed)) << plcText(address);
        EXPECT_EQ(std::get<PlcAddress>(parsed), address) << plcText(address);
    }
}

TEST(AddressModel, AdvanceStepsWithinTheArea) {
    const auto next = [](PlcAddress address, std::uint32_t steps) {
        const auto result = advance(address, steps);
        return failureOf(result) ? std::string(failureId(*failureOf(result)))
                                 : plcText(std::get<PlcAddress>(result));
    };
    EXPECT_EQ(next({PlcArea::I, 12, 7}, 1), "I13.0");
    // Bits carry over into the byte: 100 * 8 + 5 + 7 = 812, which is byte 101, bit 4.
    EXPECT_EQ(next({PlcArea::VBit, 100, 5}, 7), "V101.4");
    EXPECT_EQ(next({PlcArea::VB, 100, 0}, 3), "VB103");
    EXPECT_EQ(next({PlcArea::VW, 100, 0}, 7), "VW114");
    EXPECT_EQ(next({PlcArea::AIW, 4, 0}, 1), "AIW6");
    EXPECT_EQ(next({PlcArea::VD, 100, 0}, 2), "VD108");
    // The next word would be at 4294967296, one past 32 bits. It has to be reported and must not
    // wrap round to VW0.
    EXPECT_EQ(next({PlcArea::VW, 4294967294U, 0}, 1), "number-too-large");
}

// A VW is two bytes and a VD two words; nothing past 32 bits is named.
TEST(AddressModel, PartsOfAWordOrDoubleWord) {
    const auto parts = [](PlcAddress address) {
        std::string names;
        // Each name is followed by a space, so the expected strings end with one, and an empty
        // string means no parts at all.
        for (const auto &part : partsOf(address)) {
            names += plcText(part) + " ";
        }
        return names;
    };
    EXPECT_EQ(parts({PlcArea::VW, 100, 0}), "VB100 VB101 ");
    EXPECT_EQ(parts({PlcArea::VD, 100, 0}), "VW100 VW102 ");
    EXPECT_EQ(parts({PlcArea::VBit, 100, 3}), "");
    // The second word would begin at 4294967296. The first could still be named, but the parts are
    // given together or not at all.
    EXPECT_EQ(parts({PlcArea::VD, 4294967294U, 0}), "");
}

// The start address as --start and the look-up take it.
TEST(AddressModel, StartAddressIsAVByteNumber) {
    // Gives either the number or the failure's identifier as text, so accepted and refused inputs
    // are compared in the same way.
    const auto read = [](const char *text) {
        const auto start = parseStartAddress(text);
        return failureOf(start) ? std::string(failureId(*failureOf(start)))
                                : std::to_string(std::get<std::uint32_t>(start));
    };
    EXPECT_EQ(read("100"), "100");
    EXPECT_EQ(read(" vb100 "), "100");
    // The ampersand is accepted only in front of VB, which is why "&100" is among the refused
    // forms below.
    EXPECT_EQ(read("&VB100"), "100");
    EXPECT_EQ(read("4294967295"), "4294967295");
    // One more than the largest 32-bit number has a failure of its own, apart from text that is no
    // number.
    EXPECT_EQ(read("4294967296"), "number-too-large");
    EXPECT_EQ(read(" "), "empty");
    // VW100 is refused although it contains a valid number: the start is a byte, so no other area
    // letters are taken. The input is streamed into the message because the loop would not
    // otherwise show which form failed.
    for (const char *refused : {"VB", "VB-1", "1.5", "VW100", "x", "&100", "&&VB1"}) {
        EXPECT_EQ(read(refused), "malformed") << refused;
    }
}

} // namespace
} // namespace tarnovel
