// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/link_failure.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace tarnovel::plc {

enum class Framing {
    Tcp, // MBAP header: transaction id, protocol id 0, length, unit
    Rtu  // unit first, CRC-16 last
};

// One read request as sent, and so what its reply must match.
struct ReadFrame {
    Framing framing = Framing::Tcp;
    std::uint16_t transaction = 0; // TCP only
    std::uint8_t unit = 1;
    std::uint8_t function = 3; // 01 to 04
    std::uint16_t offset = 0;
    std::uint16_t count = 1; // bits or registers

    // Data bytes a well-formed reply carries.
    std::size_t dataBytes() const { return function <= 2 ? (count + 7U) / 8U : 2U * count; }
};

std::uint16_t crc16(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> encodeRequest(const ReadFrame &frame);

// The reply's data bytes, after the byte count.
struct ReplyData {
    std::vector<std::uint8_t> bytes;
};

// How many bytes the reply needs before it can be judged.
struct NeedBytes {
    std::size_t total = 0;
};

// Judges the bytes received so far as early as they allow: a failure as soon
// as one shows, so that a wrong reply never waits for the timeout.
std::variant<NeedBytes, ReplyData, LinkFailure> checkReply(const ReadFrame &sent,
                                                           std::span<const std::uint8_t> received);

} // namespace tarnovel::plc
