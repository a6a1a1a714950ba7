// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Time per eight-row table for each conversion on typical inputs.
#include "conversion/window_rows.h"

#include <benchmark/benchmark.h>

namespace tarnovel {
namespace {

void rows(benchmark::State &run, AreaKind kind, const char *input, const char *start) {
    for (auto _ : run) {
        benchmark::DoNotOptimize(windowRows(kind, input, start));
    }
}

BENCHMARK_CAPTURE(rows, I_12_3, AreaKind::IBit, "12.3", "");
BENCHMARK_CAPTURE(rows, Q_1_5, AreaKind::QBit, "1.5", "");
BENCHMARK_CAPTURE(rows, VW100_start0, AreaKind::VWord, "100", "0");
BENCHMARK_CAPTURE(rows, VW10238_start0, AreaKind::VWord, "10238", "0");
BENCHMARK_CAPTURE(rows, V100_0_start0, AreaKind::VBit, "100.0", "0");
BENCHMARK_CAPTURE(rows, V3_7_start1, AreaKind::VBit, "3.7", "1");

} // namespace
} // namespace tarnovel
