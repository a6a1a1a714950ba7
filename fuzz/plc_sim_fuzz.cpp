// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary PDUs answered by the simulated PLC, the way it serves them: no
// crash, every reply a right answer or one of the three exceptions, and
// the memory changed only by an answered write, exactly where it wrote.
#include "plc_sim/sim_server.h"
#include "plc_sim/sim_slave.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void require(bool holds, const char *what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Small tables, so that the whole memory is read before and after.
tarnovel::sim::SlaveSetup setupFor(std::uint8_t pick) {
    using namespace tarnovel;
    sim::SlaveSetup setup = sim::defaultSetup((pick & 1U) != 0 ? CpuFamily::S7_1200 : CpuFamily::Smart);
    setup.maxIq = 64;
    setup.maxAi = 8;
    setup.maxHold = 40;
    if ((pick & 1U) != 0) {
        setup.address.memory = HeldMemory::M;
        setup.address.holdOffset = 4;
    }
    return setup;
}

Bytes readAll(tarnovel::sim::SimSlave &slave, std::uint16_t holdOffset) {
    Bytes memory;
    const Bytes requests[] = {{1, 0, 0, 0, 64},
                              {2, 0, 0, 0, 64},
                              {4, 0, 0, 0, 8},
                              {3, 0, static_cast<std::uint8_t>(holdOffset), 0, 40}};
    for (const auto &request : requests) {
        const Bytes reply = tarnovel::sim::answerPdu(slave, request, "fuzz");
        require(reply.size() > 2 && reply[0] == request[0] && reply[1] + 2U == reply.size(),
                "a read of memory");
        memory.insert(memory.end(), reply.begin() + 2, reply.end());
    }
    return memory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2 || size > 254) {
        return 0;
    }
    const auto setup = setupFor(data[0]);
    const auto holdOffset = static_cast<std::uint16_t>(setup.address.holdOffset);
    tarnovel::sim::SimSlave slave(setup);
    const Bytes pdu(data + 1, data + size);
    const Bytes before = readAll(slave, holdOffset);
    const Bytes reply = tarnovel::sim::answerPdu(slave, pdu, "fuzz");
    const Bytes after = readAll(slave, holdOffset);
    const std::uint8_t function = pdu[0];
    require(!reply.empty() || function >= 0x80, "a request left unanswered");
    if (reply.empty()) {
        require(before == after && slave.takeWrites().empty(), "an unanswered frame changed the memory");
        return 0;
    }
    const bool exception = reply[0] == (function | 0x80U);
    require(exception || reply[0] == function, "a reply to another function");
    const auto writes = slave.takeWrites();
    if (exception) {
        require(reply.size() == 2 && reply[1] >= 1 && reply[1] <= 3, "an exception other than 01 to 03");
        require(before == after && writes.empty(), "a refused request changed the memory");
        return 0;
    }
    require(function != 0x80 && (function <= 6 || function == 15 || function == 16),
            "another function answered");
    const unsigned count = function == 5 || function == 6 ? 1U : (pdu[3] << 8U | pdu[4]);
    if (function <= 4) {
        const unsigned bytes = function <= 2 ? (count + 7) / 8 : 2 * count;
        require(reply.size() == 2 + bytes && reply[1] == bytes, "a read of another size than asked for");
        require(before == after && writes.empty(), "a read changed the memory");
        return 0;
    }
    require(reply.size() == 5 && std::equal(reply.begin(), reply.end(), pdu.begin()), "a write's echo");
    require(writes.size() == 1 && writes[0].values.size() == count, "a write not recorded whole");
    if (function == 6 || function == 16) {
        // Read back, the registers hold what was written.
        const unsigned offset = pdu[1] << 8U | pdu[2];
        const Bytes back = tarnovel::sim::answerPdu(
            slave,
            {3, pdu[1], pdu[2], static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)},
            "fuzz");
        const std::uint8_t *written = function == 6 ? &pdu[3] : &pdu[6];
        require(back.size() == 2 + 2 * count && std::equal(back.begin() + 2, back.end(), written),
                "registers other than written");
        require(offset >= holdOffset, "a write below HR_Start_Offset");
    }
    return 0;
}
