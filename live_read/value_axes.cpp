// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/value_axes.h"

#include <algorithm>
#include <cmath>

namespace tarnovel::live {

std::vector<int> valueAxes(std::span<const std::optional<ValueSpan>> spans) {
    std::vector<int> axes(spans.size(), 0);
    std::vector<double> sizes;
    for (const auto &span : spans) {
        const double size = span ? std::max(std::abs(span->lower), std::abs(span->upper)) : 0.0;
        if (size > 0.0) {
            sizes.push_back(size);
        }
    }
    std::sort(sizes.begin(), sizes.end());
    if (sizes.size() < 2 || sizes.back() <= sizes.front() * kValueAxisRatio) {
        return axes;
    }
    // The cut goes where neighbouring sizes lie furthest apart.
    std::size_t cut = 1;
    for (std::size_t i = 2; i < sizes.size(); ++i) {
        if (sizes[i] / sizes[i - 1] > sizes[cut] / sizes[cut - 1]) {
            cut = i;
        }
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto &span = spans[i];
        const double size = span ? std::max(std::abs(span->lower), std::abs(span->upper)) : 0.0;
        axes[i] = size >= sizes[cut] ? 1 : 0;
    }
    return axes;
}

} // namespace tarnovel::live
