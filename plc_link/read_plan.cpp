// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/read_plan.h"

#include <algorithm>

namespace tarnovel::plc {
namespace {

bool isBitTable(ModbusTable table) {
    return table == ModbusTable::Coil || table == ModbusTable::DiscreteInput;
}

} // namespace

LineModel lineModel(const LinkSettings &settings) {
    LineModel model;
    if (const auto *rtu = std::get_if<RtuTarget>(&settings.target)) {
        model.bitsPerSecond = rtu->baud;
        model.bitsPerByte = 1 + rtu->dataBits + (rtu->parity == 'N' ? 0 : 1) + rtu->stopBits;
        return model;
    }
    model.bitsPerSecond = 100e6;
    model.bitsPerByte = 8;
    model.requestBytes = 12; // MBAP header, function, address, count
    model.replyBytes = 9;    // MBAP header, function, byte count
    model.gapBytes = 0;
    return model;
}

namespace {

double dataBytes(ModbusTable table, std::uint32_t count) {
    return isBitTable(table) ? (count + 7) / 8 : 2.0 * count;
}

double requestSeconds(ModbusTable table, std::uint32_t count, const LineModel &model) {
    const double bytes = model.requestBytes + model.replyBytes + dataBytes(table, count) + model.gapBytes;
    return bytes * model.bitsPerByte / model.bitsPerSecond + model.turnaroundSeconds;
}

using Span = std::pair<std::int64_t, std::int64_t>; // a location's first and last address

// Each table's locations as spans, sorted, each once.
std::map<ModbusTable, std::vector<Span>> spansByTable(const std::vector<ModbusLocation> &locations) {
    std::map<ModbusTable, std::vector<Span>> spans;
    for (const auto &location : locations) {
        const std::int64_t last = location.offset + location.count - 1;
        if (location.offset >= 0 && last <= kLastProtocolAddress) {
            spans[location.table].emplace_back(location.offset, last);
        }
    }
    for (auto &[table, wanted] : spans) {
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    }
    return spans;
}

std::int64_t mostPerRequest(ModbusTable table, const RequestLimits &limits) {
    return isBitTable(table) ? limits.bits : limits.registers;
}

// The cheapest split of sorted spans into runs, each run one request:
// best[i] is the cost of the first i spans, from[i] where its last run starts.
// Whether a request from `first` to `last` would cover a refused range.
bool coversRefused(ModbusTable table, std::int64_t first, std::int64_t last,
                   const std::vector<ReadRequest> &refused) {
    return std::any_of(refused.begin(), refused.end(), [&](const ReadRequest &range) {
        return range.table == table && range.offset <= last &&
               static_cast<std::int64_t>(range.offset) + range.count > first;
    });
}

void planTable(ModbusTable table, const std::vector<Span> &spans, const LineModel &model,
               const std::vector<ReadRequest> &refused, std::vector<ReadRequest> &requests) {
    const std::size_t n = spans.size();
    std::vector<double> best(n + 1, 0);
    std::vector<std::size_t> from(n + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        best[i] = -1;
        std::int64_t last = spans[i - 1].second;
        for (std::size_t j = i; j-- > 0;) {
            last = std::max(last, spans[j].second);
            const std::int64_t count = last - spans[j].first + 1;
            if (count > mostPerRequest(table, model.limits)) {
                break;
            }
            // A run that reaches over a refused range would be refused again.
            if (j + 1 < i && coversRefused(table, spans[j].first, last, refused)) {
                break;
            }
            const double cost = best[j] + requestSeconds(table, static_cast<std::uint32_t>(count), model);
            // Of plans that cost the same, the one whose earlier requests are fullest.
            if (best[i] < 0 || cost < best[i] - 1e-12) {
                best[i] = cost;
                from[i] = j;
            }
        }
    }
    std::vector<ReadRequest> reversed;
    for (std::size_t i = n; i > 0; i = from[i]) {
        std::int64_t last = 0;
        for (std::size_t k = from[i]; k < i; ++k) {
            last = std::max(last, spans[k].second);
        }
        const std::int64_t first = spans[from[i]].first;
        reversed.push_back(
            {table, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - first + 1)});
    }
    requests.insert(requests.end(), reversed.rbegin(), reversed.rend());
}

} // namespace

RequestLimits requestLimits(CpuFamily family) {
    const FamilyMap &map = familyMap(family);
    return {map.mostRegisters, map.mostBits};
}

LineCost lineCost(const std::vector<ReadRequest> &requests, const LineModel &model) {
    LineCost cost;
    for (const auto &request : requests) {
        ++cost.requests;
        cost.bytes += model.requestBytes + model.replyBytes + dataBytes(request.table, request.count);
        cost.seconds += requestSeconds(request.table, request.count, model);
    }
    return cost;
}

std::vector<ReadRequest> planReads(const std::vector<ModbusLocation> &locations, const LineModel &model,
                                   const std::vector<ReadRequest> &refused) {
    std::vector<ReadRequest> requests;
    for (const auto &[table, spans] : spansByTable(locations)) {
        planTable(table, spans, model, refused, requests);
    }
    return requests;
}

std::vector<ReadRequest> planFewestRequests(const std::vector<ModbusLocation> &locations,
                                            const RequestLimits &limits) {
    std::vector<ReadRequest> requests;
    for (const auto &[table, wanted] : spansByTable(locations)) {
        const std::int64_t most = mostPerRequest(table, limits);
        ReadRequest *open = nullptr;
        for (const auto &[first, last] : wanted) {
            // A location is read whole by one request.
            if (open != nullptr && last < static_cast<std::int64_t>(open->offset) + most) {
                open->count = std::max(open->count, static_cast<std::uint32_t>(last - open->offset + 1));
                continue;
            }
            requests.push_back(
                {table, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - first + 1)});
            open = &requests.back();
        }
    }
    return requests;
}

std::vector<ReadRequest> splitRead(const ReadRequest &request, const std::vector<ModbusLocation> &locations,
                                   const RequestLimits &limits) {
    std::vector<ModbusLocation> inside;
    for (const auto &location : locations) {
        if (location.table == request.table && location.offset >= request.offset &&
            location.offset + location.count <= static_cast<std::int64_t>(request.offset) + request.count) {
            inside.push_back(location);
        }
    }
    std::sort(inside.begin(), inside.end(),
              [](const ModbusLocation &a, const ModbusLocation &b) { return a.offset < b.offset; });
    if (inside.size() < 2) {
        return {};
    }
    // Halves by location, each planned on its own; locations at one address
    // stay together, so each half holds fewer than the whole.
    const auto sameAddress = [](auto at) { return at->offset == std::prev(at)->offset; };
    auto middle = inside.begin() + static_cast<std::ptrdiff_t>(inside.size() / 2);
    while (middle != inside.end() && sameAddress(middle)) {
        ++middle;
    }
    if (middle == inside.end()) {
        middle = inside.begin() + static_cast<std::ptrdiff_t>(inside.size() / 2);
        while (middle != inside.begin() && sameAddress(middle)) {
            --middle;
        }
    }
    if (middle == inside.begin()) {
        return {};
    }
    auto halves = planFewestRequests({inside.begin(), middle}, limits);
    const auto second = planFewestRequests({middle, inside.end()}, limits);
    halves.insert(halves.end(), second.begin(), second.end());
    return halves;
}

} // namespace tarnovel::plc
