// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_sim/sim_slave.h"

#include <cstddef>
#include <deque>

// The slave's insides, shared by its two halves: the memory and generators
// (sim_slave.cpp) and the answering of requests (sim_server.cpp). Every
// member is used under `mutex`.
namespace tarnovel::sim {

// A request's PDU taken apart and judged against the PLC's rules.
struct Judged {
    std::uint8_t function = 0;
    ModbusTable table = ModbusTable::HoldingRegister;
    std::uint16_t offset = 0;
    std::uint16_t count = 0;
    std::optional<SlaveException> exception;
    bool write = false;
};

// What a judged write writes, read from its PDU; needs no lock.
ReceivedWrite writeOf(const Judged &judged, const std::uint8_t *pdu, const std::string &client);

struct RunningGenerator {
    ModbusLocation location;
    DataType type = DataType::Word;
    Generator generator;
    std::chrono::steady_clock::time_point since;
};

struct SimSlave::Core {
    Core(SlaveSetup slaveSetup, Clock slaveClock);

    SlaveSetup setup;
    Clock clock;
    std::mutex mutex;
    // One byte a bit, as libmodbus's mapping holds them, so that its
    // replies read this memory directly.
    std::vector<std::uint8_t> coils;
    std::vector<std::uint8_t> inputs;
    std::vector<std::uint16_t> inputRegisters;
    std::vector<std::uint16_t> holding; // from protocol address holdOffset
    std::vector<RunningGenerator> generators;
    std::deque<ReceivedWrite> writes;
    std::deque<ServedRequest> requests;
    SimSlave::Dropped lost; // from writes and requests, the oldest past kMostKept
    bool logRequests = false;
    std::uint64_t dropCounter = 0;

    std::optional<SlaveException> reach(const ModbusLocation &location) const;
    void put(const ModbusLocation &location, DataType type, std::uint64_t bits);
    // Brings every generator up to now.
    void refresh();
    // Stops the generators that write any bit of `location`.
    void stopGenerators(const ModbusLocation &location);

    Judged judge(const std::uint8_t *pdu, std::size_t size) const;
    // A judged write carried out: its values in memory, the generators it
    // stops, and the write kept for takeWrites.
    void apply(ReceivedWrite write);
    void recordRequest(const Judged &judged, std::uint8_t unit, const std::string &client, bool dropped,
                       bool otherUnit = false);
};

} // namespace tarnovel::sim
