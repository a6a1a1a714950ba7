// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/failure_tally.h"
#include "cli/row_writer.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarnovel::cli {

// A run of input lines, copied out of the reader so that a worker can
// convert them while the next run is read.
struct LineChunk {
    struct Line {
        std::size_t offset = 0;
        std::size_t size = 0;
        std::size_t number = 0;
        bool tooLong = false;
    };
    std::string text;
    std::vector<Line> lines;
};

// What a run of lines gave: its output, and its failures.
struct ConvertedChunk {
    std::string bytes;
    Output output{bytes};
    FailureTally tally;
};

// Lines in a run: enough that handing a run over costs nothing against them.
inline constexpr std::size_t kChunkLines = 8192;

// Reads runs with `fill` (false at the end), converts each on one of
// `workers` threads, and gives the results to `write` in the order read.
// Runs and their buffers are reused, so memory stays the same however long
// the input: a few runs are in flight at a time.
void convertInOrder(const std::function<bool(LineChunk &)> &fill,
                    const std::function<void(const LineChunk &, ConvertedChunk &)> &convert,
                    const std::function<void(const ConvertedChunk &)> &write, unsigned workers);

} // namespace tarnovel::cli
