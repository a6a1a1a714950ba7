// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/cancel_token.h"

namespace tarnovel::cli {

// Ctrl+C (SIGINT) and SIGTERM cancel `token` while this lives, as a request
// to stop at the next point where the output is whole, instead of ending
// the program at once.
class StopSignals {
  public:
    explicit StopSignals(plc::CancelToken &token);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;
};

} // namespace tarnovel::cli
