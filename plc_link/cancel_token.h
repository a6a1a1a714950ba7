// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

namespace tarnovel::plc {

// A request to stop, made on one thread or in a signal handler and seen by
// a read on another: a wait for a reply ends at its next look.
class CancelToken {
  public:
    void cancel() { m_cancelled.store(true); }
    bool cancelled() const { return m_cancelled.load(); }

  private:
    std::atomic<bool> m_cancelled{false};
};

} // namespace tarnovel::plc
