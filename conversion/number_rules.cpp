// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/number_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace tarnovel {

std::optional<float> parseSingle(std::string_view text) {
    if (!isNumberText(text)) {
        return std::nullopt;
    }
    float value = 0.0F;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        // from_chars also refuses values too small to represent; those are
        // zero here, only a too large value is refused.
        const auto integer = text.substr(0, text.find('.'));
        if (integer.find_first_not_of('0') == std::string_view::npos) {
            return 0.0F;
        }
        return std::nullopt;
    }
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

Tenths tenthsOf(float value) {
    // Fixed notation of any float fits: 39 integer digits or 45 decimals.
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::abs(value),
                                       std::chars_format::fixed);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(written.ptr - buffer.data()));
    const auto point = text.find('.');
    Tenths out;
    for (char c : text.substr(0, point)) {
        out.whole = std::min(out.whole * 10 + static_cast<std::uint64_t>(c - '0'), kWholeNumberCeiling);
    }
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    out.tenth = fraction.empty() ? 0 : fraction[0] - '0';
    if (fraction.size() > 1 && fraction[1] >= '5') {
        if (++out.tenth == 10) {
            out.tenth = 0;
            out.whole = std::min(out.whole + 1, kWholeNumberCeiling);
        }
    }
    return out;
}

int fractionTenths(float x) {
    // Exact: a float's fraction needs no more bits than the float has.
    const Tenths fraction = tenthsOf(x - std::floor(x));
    return static_cast<int>(fraction.whole) * 10 + fraction.tenth;
}

} // namespace tarnovel
