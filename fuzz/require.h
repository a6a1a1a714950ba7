// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Stops the fuzzer with the input that broke an invariant.
inline void require(bool holds, const char *what, std::string_view input) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\ninput: %.*s\n", what, static_cast<int>(input.size()),
                     input.data());
        std::abort();
    }
}
