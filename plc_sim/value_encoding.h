// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/data_type.h"

#include <cstdint>
#include <string_view>
#include <variant>

// Values typed by an engineer as the bits their type holds, the way back of
// live::typedText.
namespace tarnovel::sim {

enum class ValueFailure {
    NotANumber, // text that reads as no number of the type ("abc", "1.5" for an INT)
    OutOfRange, // a number the type cannot hold: 70000 as INT, -1 as WORD, 256 as BYTE
    NotABool,   // a BOOL other than 0, 1, true, false, on, off (any case)
};

// "12.5" as REAL, "-3" as INT, "65535" or "16#FFFF" or "0xFFFF" as WORD,
// "true" as BOOL; blanks around it ignored.
std::variant<std::uint64_t, ValueFailure> encodeValue(std::string_view text, DataType type);

// A number as the type's bits, rounded to the nearest for the whole types
// and clamped to their range: a generator's value.
std::uint64_t encodeNumber(double value, DataType type);

} // namespace tarnovel::sim
