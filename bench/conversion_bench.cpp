// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Time per eight-row table for each conversion on typical inputs.
#include "conversion/conversion.h"

#include <benchmark/benchmark.h>

namespace tarnovel {
namespace {

void bitRows(benchmark::State &run, AreaKind kind, const char *input) {
    AreaState state;
    for (auto _ : run) {
        benchmark::DoNotOptimize(generateBitRows(kind, input, state));
    }
}

void wordRows(benchmark::State &run, const char *input, const char *start) {
    AreaState state;
    for (auto _ : run) {
        benchmark::DoNotOptimize(generateWordRows(input, start, state));
    }
}

void vBitRows(benchmark::State &run, const char *input, const char *start) {
    AreaState state;
    for (auto _ : run) {
        benchmark::DoNotOptimize(generateVBitRows(input, start, state));
    }
}

BENCHMARK_CAPTURE(bitRows, I_12_3, AreaKind::IBit, "12.3");
BENCHMARK_CAPTURE(bitRows, Q_1_5, AreaKind::QBit, "1.5");
BENCHMARK_CAPTURE(wordRows, VW100_start0, "100", "0");
BENCHMARK_CAPTURE(wordRows, VW10238_start0, "10238", "0");
BENCHMARK_CAPTURE(vBitRows, V100_0_start0, "100.0", "0");
BENCHMARK_CAPTURE(vBitRows, V3_7_start1, "3.7", "1");

} // namespace
} // namespace tarnovel
