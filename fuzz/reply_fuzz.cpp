// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a slave's reply, judged as they arrive, the way a read
// does: no crash, every wait asks for more than has come, and data is taken
// only in the exact size the request asked for.
#include "plc_link/modbus_frame.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    // The first bytes pick the request; the rest is the reply.
    tarnovel::plc::ReadFrame sent;
    sent.framing = (data[0] & 1U) != 0 ? tarnovel::plc::Framing::Rtu : tarnovel::plc::Framing::Tcp;
    sent.function = static_cast<std::uint8_t>(1 + (data[0] >> 1U) % 4);
    sent.count = static_cast<std::uint16_t>(1 + data[1] % (sent.function <= 2 ? 255 : 125));
    sent.transaction = data[2];
    const std::span<const std::uint8_t> reply(data + 3, size - 3);

    std::size_t have = 0;
    for (int step = 0; step < 400; ++step) {
        const auto checked = tarnovel::plc::checkReply(sent, reply.first(have));
        if (const auto *need = std::get_if<tarnovel::plc::NeedBytes>(&checked)) {
            require(need->total > have, "a wait that asks for nothing more");
            if (need->total > reply.size()) {
                return 0; // the slave stopped short: a timeout
            }
            have = need->total;
            continue;
        }
        if (const auto *taken = std::get_if<tarnovel::plc::ReplyData>(&checked)) {
            require(taken->bytes.size() == sent.dataBytes(), "data of another size than asked for");
        }
        return 0;
    }
    require(false, "no judgement within 400 steps");
    return 0;
}
