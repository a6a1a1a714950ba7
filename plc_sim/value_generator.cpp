// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_sim/value_generator.h"

#include "conversion/number_text.h"
#include "live_read/value_text.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace tarnovel::sim {
namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

struct Call {
    std::string_view name;
    std::vector<std::string_view> arguments;
};

// "name ( a , b )": the name and the arguments without their blanks.
std::optional<Call> splitCall(std::string_view text) {
    text = trimBlanks(text);
    std::size_t letters = 0;
    while (letters < text.size() && isLetter(text[letters])) {
        ++letters;
    }
    std::size_t open = letters;
    while (open < text.size() && isBlank(text[open])) {
        ++open;
    }
    if (letters == 0 || open >= text.size() || text[open] != '(' || text.back() != ')') {
        return std::nullopt;
    }
    Call call{text.substr(0, letters), {}};
    std::string_view inside = text.substr(open + 1, text.size() - open - 2);
    while (true) {
        const auto comma = inside.find(',');
        call.arguments.push_back(trimBlanks(inside.substr(0, comma)));
        if (comma == std::string_view::npos) {
            break;
        }
        inside.remove_prefix(comma + 1);
    }
    if (call.arguments.size() == 1 && call.arguments.front().empty()) {
        call.arguments.clear();
    }
    return call;
}

std::optional<double> number(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || parsed.ptr != text.data() + text.size() || parsed.ec != std::errc{} ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "10s", "500ms", "1.5min", "2 s".
std::variant<std::chrono::milliseconds, GeneratorFailure> period(std::string_view text) {
    std::size_t unit = text.size();
    while (unit > 0 && isLetter(text[unit - 1])) {
        --unit;
    }
    const std::string_view name = text.substr(unit);
    const auto amount = number(trimBlanks(text.substr(0, unit)));
    double scale = 0;
    if (equalsIgnoringCase(name, "ms")) {
        scale = 1;
    } else if (equalsIgnoringCase(name, "s")) {
        scale = 1000;
    } else if (equalsIgnoringCase(name, "min")) {
        scale = 60000;
    }
    if (!amount && scale != 0) {
        return GeneratorFailure::WrongArguments;
    }
    if (scale == 0) {
        return GeneratorFailure::BadPeriod;
    }
    const double ms = std::round(*amount * scale);
    // A day at the longest: a longer wave shows nothing in a trend.
    if (ms < 1 || ms > 86'400'000) {
        return GeneratorFailure::BadPeriod;
    }
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

struct WaveName {
    std::string_view name;
    Wave wave;
    std::size_t arguments;
};
constexpr WaveName kWaves[] = {
    {"ramp", Wave::Ramp, 3}, {"sine", Wave::Sine, 3}, {"toggle", Wave::Toggle, 1}, {"count", Wave::Count, 2}};

std::string numberText(double value) {
    return live::shortestDoubleText(value);
}

} // namespace

bool looksLikeGenerator(std::string_view text) {
    text = trimBlanks(text);
    std::size_t letters = 0;
    while (letters < text.size() && isLetter(text[letters])) {
        ++letters;
    }
    while (letters > 0 && letters < text.size() && isBlank(text[letters])) {
        ++letters;
    }
    return letters > 0 && letters < text.size() && text[letters] == '(';
}

std::variant<Generator, GeneratorFailure> parseGenerator(std::string_view text) {
    const auto call = splitCall(text);
    if (!call) {
        return looksLikeGenerator(text) ? GeneratorFailure::WrongArguments : GeneratorFailure::UnknownWave;
    }
    const WaveName *known = nullptr;
    for (const auto &wave : kWaves) {
        if (equalsIgnoringCase(call->name, wave.name)) {
            known = &wave;
        }
    }
    if (known == nullptr) {
        return GeneratorFailure::UnknownWave;
    }
    if (call->arguments.size() != known->arguments) {
        return GeneratorFailure::WrongArguments;
    }
    Generator generator;
    generator.wave = known->wave;
    const auto time = period(call->arguments.back());
    if (const auto *failure = std::get_if<GeneratorFailure>(&time)) {
        return *failure;
    }
    generator.period = std::get<std::chrono::milliseconds>(time);
    if (known->wave == Wave::Count) {
        const auto step = number(call->arguments[0]);
        if (!step) {
            return GeneratorFailure::WrongArguments;
        }
        generator.step = *step;
    } else if (known->wave != Wave::Toggle) {
        const auto lo = number(call->arguments[0]);
        const auto hi = number(call->arguments[1]);
        if (!lo || !hi) {
            return GeneratorFailure::WrongArguments;
        }
        if (!(*hi > *lo)) {
            return GeneratorFailure::EmptyRange;
        }
        generator.lo = *lo;
        generator.hi = *hi;
    }
    return generator;
}

std::string generatorText(const Generator &generator) {
    const long long ms = generator.period.count();
    const std::string time = ms % 60000 == 0  ? std::to_string(ms / 60000) + "min"
                             : ms % 1000 == 0 ? std::to_string(ms / 1000) + "s"
                                              : std::to_string(ms) + "ms";
    switch (generator.wave) {
    case Wave::Ramp:
        return "ramp(" + numberText(generator.lo) + "," + numberText(generator.hi) + "," + time + ")";
    case Wave::Sine:
        return "sine(" + numberText(generator.lo) + "," + numberText(generator.hi) + "," + time + ")";
    case Wave::Toggle:
        return "toggle(" + time + ")";
    case Wave::Count:
        break;
    }
    return "count(" + numberText(generator.step) + "," + time + ")";
}

double valueAt(const Generator &generator, std::chrono::nanoseconds elapsed) {
    const long long period = std::chrono::nanoseconds(generator.period).count();
    if (period <= 0) {
        return generator.lo;
    }
    const long long since = std::max<long long>(elapsed.count(), 0);
    const double phase = static_cast<double>(since % period) / static_cast<double>(period);
    switch (generator.wave) {
    case Wave::Ramp:
        return generator.lo + (generator.hi - generator.lo) * phase;
    case Wave::Sine:
        return (generator.lo + generator.hi) / 2 +
               (generator.hi - generator.lo) / 2 * std::sin(2 * std::numbers::pi * phase);
    case Wave::Toggle:
        return phase < 0.5 ? 0 : 1;
    case Wave::Count:
        break;
    }
    return generator.step * static_cast<double>(since / period);
}

} // namespace tarnovel::sim
