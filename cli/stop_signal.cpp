// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stop_signal.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

namespace tarnovel::cli {
namespace {

// A signal handler can reach nothing but a static: the token it cancels.
std::atomic<plc::CancelToken *> g_token{nullptr};

extern "C" void onStopSignal(int) {
    if (plc::CancelToken *token = g_token.load()) {
        token->cancel();
    }
}

} // namespace

StopSignals::StopSignals(plc::CancelToken &token) {
    g_token.store(&token);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

StopSignals::~StopSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_token.store(nullptr);
}

void sleepUnlessStopped(std::chrono::steady_clock::time_point until, const plc::CancelToken &stop) {
    // In short steps, as a signal need not cut a sleep short.
    constexpr auto kStep = std::chrono::milliseconds(20);
    for (auto now = std::chrono::steady_clock::now(); now < until && !stop.cancelled();
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kStep));
    }
}

} // namespace tarnovel::cli
