// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "plc_link/link_settings.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace tarnovel::plc {

// What the PLC's slave takes in one request: the S7-200 libraries' by default.
struct RequestLimits {
    std::uint32_t registers = 120;
    std::uint32_t bits = 1920;
};

// The family's own: 125 registers and 2000 bits for MB_SERVER.
RequestLimits requestLimits(CpuFamily family);

struct ReadRequest {
    ModbusTable table = ModbusTable::HoldingRegister;
    std::uint32_t offset = 0; // the first protocol address
    std::uint32_t count = 0;  // bits or registers

    friend bool operator==(const ReadRequest &, const ReadRequest &) = default;
};

// What a request costs on the line, as a model: its bytes and those of its
// reply, each byte a start bit, data bits, parity and stop bits, then a gap
// and the slave's turnaround.
struct LineModel {
    double bitsPerSecond = 9600;
    double bitsPerByte = 11;          // 8E1 or 8O1; 10 with no parity
    double requestBytes = 8;          // RTU: unit, function, address, count, CRC
    double replyBytes = 5;            // RTU: unit, function, byte count, CRC, before the data
    double gapBytes = 3.5;            // RTU's silence between frames, in characters
    double turnaroundSeconds = 0.010; // an assumed answer at the end of the PLC's scan
    RequestLimits limits;             // no request reads more
};

// The model of a link: RTU at its baud rate and framing; TCP as its frames
// at 100 Mbit/s, where the turnaround is all that counts.
LineModel lineModel(const LinkSettings &settings);

struct LineCost {
    std::size_t requests = 0;
    double bytes = 0;   // requests and replies
    double seconds = 0; // bytes, gaps and turnarounds
};
LineCost lineCost(const std::vector<ReadRequest> &requests, const LineModel &model);

// The cheapest requests on the line that read every location whole. Per
// table, a request covers a run of locations from the first one's address
// to the last one's end: the gap between two locations is read along where
// that costs less than a request of its own. V memory and the I/O images
// have no holes, so what lies between is readable. No request passes the
// slave library's limits, and none splits a location, so a VD's two
// registers always come from one reply. Locations below the start address
// or past the protocol range are left out.
// No request covers any of `refused`: ranges the slave refused with
// exception 02 earlier in the session.
std::vector<ReadRequest> planReads(const std::vector<ModbusLocation> &locations, const LineModel &model = {},
                                   const std::vector<ReadRequest> &refused = {});

// The fewest requests that read every location whole: each starts at the
// lowest location not yet read and takes every later one that ends within
// the limit. A lower bound for any plan's count of requests.
std::vector<ReadRequest> planFewestRequests(const std::vector<ModbusLocation> &locations,
                                            const RequestLimits &limits = {});

// The request's locations in two halves, each planned again, for a slave
// that refused the whole with exception 02 although some of it may be
// readable. Empty when the request holds a single location.
std::vector<ReadRequest> splitRead(const ReadRequest &request, const std::vector<ModbusLocation> &locations,
                                   const RequestLimits &limits = {});

} // namespace tarnovel::plc
