// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stop_signal.h"

#include <atomic>
#include <csignal>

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

} // namespace tarnovel::cli
