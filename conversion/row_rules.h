#pragma once

#include "conversion/conversion.h"
#include "conversion/fixed_text.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

// Steps shared by the conversions; not part of the public header.
namespace tarnovel::detail {

struct StartAddress {
    double value = 0.0;
    bool even = true;
};

// Either the parsed value or the message that refuses it.
template <typename T> using Checked = std::variant<T, std::string_view>;

Checked<StartAddress> readStartAddress(std::string_view startText);

// A typed V word: a whole number, read from the text once so that its value,
// its parity and the refusal of a fraction can never disagree.
Checked<std::uint64_t> readWordAddress(std::string_view text);

// A typed byte.bit address: a number with a bit part of at most 7 whose eight
// rows stay within kBitByteLimit.
Checked<float> readBitAddress(std::string_view text);

// A typed bit address as the table counts it, at one decimal: 0.74 is bit 7
// and 0.61 bit 6. Extra digits would otherwise give row 1 one bit and let
// row 2 step from another (0.61 would step to 0.9).
float shownBitAddress(float typed);

// The address of the next row and its text. Each row is read back from the
// text shown for it, so its Modbus number belongs to the address on screen.
struct RowAddress {
    float value = 0.0F;
    FixedText text;
};
RowAddress nextRowAddress(float previous, double previousFraction);

// nextBitAddress for a caller that already holds twoDecimalFraction(x).
float nextBitAddress(float x, double twoDecimalFraction);

// The register that holds V byte n for the given start address.
double registerOf(double byteNumber, const StartAddress &start, float offset);

} // namespace tarnovel::detail
