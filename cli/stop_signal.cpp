// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stop_signal.h"

#include <algorithm>
#include <csignal>
#include <thread>

namespace tarnovel::cli {
namespace {

// A signal handler can reach nothing but a static flag.
volatile std::sig_atomic_t g_stop = 0;

extern "C" void onStopSignal(int) {
    g_stop = 1;
}

} // namespace

void watchStopSignals() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

bool stopRequested() {
    return g_stop != 0;
}

void sleepUnlessStopped(std::chrono::steady_clock::time_point until) {
    // In short steps, as a signal need not cut a sleep short.
    constexpr auto kStep = std::chrono::milliseconds(20);
    for (auto now = std::chrono::steady_clock::now(); now < until && !stopRequested();
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kStep));
    }
}

} // namespace tarnovel::cli
