// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/data_type.h"
#include "live_read/value_decoding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnovel::live {

// A float as the shortest text that reads back as the same float; "nan"
// for any NaN.
std::string shortestFloatText(float value);

// A double as the shortest text that reads back as the same double.
std::string shortestDoubleText(double value);

// The bits as `type` shows them: plain decimal, a REAL as shortestFloatText.
std::string typedText(DataType type, std::uint64_t bits);

// The value as a table shows it; a VD without a type as both of its
// readings: "DINT 1, REAL 1e-45".
std::string valueText(const DecodedValue &value);

// The value as a plot draws it: a BOOL as 0 or 1, numbers by their type;
// none for a VD without a type, which has two readings.
std::optional<double> plotValue(const DecodedValue &value);

} // namespace tarnovel::live
