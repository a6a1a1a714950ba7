// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace tarnovel::live {

// Beyond this ratio of their sizes, two series on one axis would leave the
// smaller a flat line.
inline constexpr double kValueAxisRatio = 100.0;

// The lowest and highest value a series shows.
struct ValueSpan {
    double lower = 0.0;
    double upper = 0.0;
};

// Which value axis each analogue series goes on, 0 or 1. A series' size is
// the largest magnitude it reaches; while the sizes lie within
// kValueAxisRatio of each other all go on 0, otherwise those above the
// widest ratio between neighbouring sizes go on 1. A series without values
// (none) or with only zeros fits any axis and goes on 0.
std::vector<int> valueAxes(std::span<const std::optional<ValueSpan>> spans);

} // namespace tarnovel::live
