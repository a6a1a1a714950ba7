// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Values that move on their own, so that an HMI's trend shows something.
namespace tarnovel::sim {

enum class Wave {
    Ramp,   // lo to hi over a period, then back to lo
    Sine,   // between lo and hi, one period a cycle, starting at the middle
    Toggle, // 0, then 1, each for half a period
    Count,  // 0, then up by step each period, wrapping as the type wraps
};

struct Generator {
    Wave wave = Wave::Ramp;
    double lo = 0;
    double hi = 0;
    double step = 1;
    std::chrono::milliseconds period{1000};

    friend bool operator==(const Generator &, const Generator &) = default;
};

enum class GeneratorFailure {
    UnknownWave,    // a name followed by "(" that is none of ramp, sine, toggle, count
    WrongArguments, // the wrong number of arguments, or one that is not a number
    BadPeriod,      // a period without a unit (ms, s, min) or not above 0
    EmptyRange,     // ramp or sine with hi not above lo
};

// "ramp(0,100,10s)", "sine(-1,1,500ms)", "toggle(1s)", "count(1,1s)"; blanks
// anywhere, names in any case. Periods take ms, s and min.
std::variant<Generator, GeneratorFailure> parseGenerator(std::string_view text);

// Whether the text is meant as a generator: a word followed by "(".
bool looksLikeGenerator(std::string_view text);

// The generator as parseGenerator reads it back: "ramp(0,100,10s)".
std::string generatorText(const Generator &generator);

// The value `elapsed` after the generator started. Count and Toggle give
// whole numbers; the caller rounds Ramp and Sine to its type.
double valueAt(const Generator &generator, std::chrono::nanoseconds elapsed);

} // namespace tarnovel::sim
