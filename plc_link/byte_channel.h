// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/link_failure.h"
#include "plc_link/link_settings.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnovel::plc {

// An RTU frame's limit, and more than a TCP read reply.
inline constexpr std::size_t kLongestRead = 260;

using Deadline = std::chrono::steady_clock::time_point;

// What arrived before the deadline.
struct Received {
    std::vector<std::uint8_t> bytes;
    int error = 0; // ETIMEDOUT when nothing came in time, ECONNRESET when the peer closed, or errno
};

// The bytes of a connection to the slave, each wait bounded by a deadline.
class ByteChannel {
  public:
    virtual ~ByteChannel() = default;
    // 0, or the errno of a failed send.
    virtual int send(std::span<const std::uint8_t> bytes) = 0;
    // Up to `most` bytes, as soon as any or all have arrived; never past
    // `deadline`.
    virtual Received receive(Deadline deadline, std::size_t most) = 0;
    // Drops what is left of an earlier reply: a serial line flushes, a TCP
    // connection is made anew. 0, or the connection's failure as errno.
    virtual int startAfresh() = 0;
    // Drops the bytes that wait to be read, without waiting for more: they
    // came before the request about to be sent, so they cannot be its
    // reply. How many were dropped.
    virtual std::size_t discardWaiting() = 0;
};

} // namespace tarnovel::plc
