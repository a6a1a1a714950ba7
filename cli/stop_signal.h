// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace tarnovel::cli {

// Ctrl+C (SIGINT) and SIGTERM, taken as a request to stop at the next
// point where the output is whole, instead of ending the program at once.
void watchStopSignals();
bool stopRequested();

// Sleeps until `until`, or less once a stop is requested.
void sleepUnlessStopped(std::chrono::steady_clock::time_point until);

} // namespace tarnovel::cli
