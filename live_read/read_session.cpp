// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/read_session.h"

#include "plc_link/modbus_link.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>

namespace tarnovel::live {
namespace {

using plc::LinkError;
using plc::LinkFailure;
using plc::ReadRequest;

// A timeout, a reply that stops short or a closed connection ends the
// link: every later request would wait for the timeout again.
bool losesTheLink(LinkError error) {
    return error == LinkError::Timeout || error == LinkError::IncompleteReply ||
           error == LinkError::ConnectionClosed;
}

bool inside(const ModbusLocation &location, const ReadRequest &request) {
    return location.table == request.table && location.offset >= request.offset &&
           location.offset + location.count <= static_cast<std::int64_t>(request.offset) + request.count;
}

// One request, its bits or registers stored in `values` when it succeeds.
std::optional<LinkFailure> readOnce(plc::ModbusLink &link, const ReadRequest &request, ReadValues &values) {
    const auto &[table, offset, count] = request;
    if (table == ModbusTable::Coil || table == ModbusTable::DiscreteInput) {
        auto bits = link.readBits(table, offset, count);
        if (auto *read = std::get_if<std::vector<std::uint8_t>>(&bits)) {
            values.storeBits(table, offset, *read);
            return std::nullopt;
        }
        return std::get<LinkFailure>(bits);
    }
    auto registers = link.readRegisters(table, offset, count);
    if (auto *read = std::get_if<std::vector<std::uint16_t>>(&registers)) {
        values.storeRegisters(table, offset, *read);
        return std::nullopt;
    }
    return std::get<LinkFailure>(registers);
}

} // namespace

ReadSession::ReadSession(plc::LinkSettings settings, std::vector<ModbusLocation> locations,
                         const plc::CancelToken &cancel, const plc::RequestLimits &limits)
    : m_settings(std::move(settings)), m_locations(std::move(locations)), m_cancel(cancel),
      m_model(plc::lineModel(m_settings)) {
    m_model.limits = limits;
    replan();
}

ReadSession::~ReadSession() = default;

void ReadSession::setLocations(std::vector<ModbusLocation> locations) {
    m_locations = std::move(locations);
    replan();
}

void ReadSession::replan() {
    std::vector<ModbusLocation> readable;
    std::vector<ReadRequest> refused;
    for (const auto &outcome : m_refused) {
        refused.push_back(outcome.request);
    }
    for (const auto &location : m_locations) {
        if (std::none_of(refused.begin(), refused.end(),
                         [&](const ReadRequest &range) { return inside(location, range); })) {
            readable.push_back(location);
        }
    }
    m_plan = plc::planReads(readable, m_model, refused);
}

bool ReadSession::lossIsNews(const LinkFailure &failure) {
    const bool news = m_lostRounds == 0 || m_lossSaid != failure.error;
    m_lossSaid = failure.error;
    return news;
}

void ReadSession::askRefusedAgain() {
    if (!m_refused.empty()) {
        m_refused.clear();
        replan();
    }
}

Round ReadSession::readRound() {
    Round round;
    round.started = Clock::now();
    if (round.started - m_refusedSince >= kRefusedAskedAgain) {
        askRefusedAgain();
    }
    for (const auto &refused : m_refused) {
        round.requests.push_back({refused.request, refused.failure, round.started});
    }
    if (m_plan.empty()) {
        return round;
    }
    if (!m_link) {
        auto opened = plc::ModbusLink::open(m_settings, &m_cancel);
        if (const auto *failure = std::get_if<LinkFailure>(&opened)) {
            if (failure->error == LinkError::Stopped) {
                round.stopped = true; // a connect cut short says nothing of the slave
                return round;
            }
            if (lossIsNews(*failure)) {
                round.notices.push_back({Notice::Kind::ConnectFailed, m_plan.front(), *failure, 0});
            }
            for (const auto &request : m_plan) {
                round.requests.push_back({request, *failure, Clock::now()});
            }
            round.lost = *failure;
            ++m_lostRounds;
            return round;
        }
        m_link = std::move(std::get<std::unique_ptr<plc::ModbusLink>>(opened));
        if (std::exchange(m_linkedBefore, true)) {
            askRefusedAgain(); // a PLC that restarted may have been loaded with other limits
        }
    }
    const std::size_t strayBefore = m_link->strayBytes();
    readPlanned(round);
    round.strayBytes = m_link->strayBytes() - strayBefore;
    const auto lost =
        std::find_if(round.requests.begin(), round.requests.end(), [](const RequestOutcome &outcome) {
            return outcome.failure && losesTheLink(outcome.failure->error);
        });
    if (lost != round.requests.end()) {
        round.lost = lost->failure;
        m_link.reset();
        ++m_lostRounds;
    } else if (!round.stopped && m_lostRounds > 0) {
        round.notices.push_back({Notice::Kind::Restored, {}, {}, m_lostRounds});
        m_lostRounds = 0;
        m_lossSaid.reset();
    }
    return round;
}

// Sends the planned requests. A request refused with exception 02 is split
// and its halves sent again, down to single addresses, so that a bad
// neighbour spoils no address the slave can read; at most one split per
// location, since each split leaves fewer locations in each half.
void ReadSession::readPlanned(Round &round) {
    std::deque<ReadRequest> pending(m_plan.begin(), m_plan.end());
    std::size_t splits = 0;
    std::optional<LinkFailure> lostWith;
    bool refusedMore = false;
    while (!pending.empty()) {
        if (m_cancel.cancelled()) {
            round.stopped = true;
            break;
        }
        const ReadRequest request = pending.front();
        pending.pop_front();
        if (lostWith) {
            round.requests.push_back({request, lostWith, Clock::now()});
            continue;
        }
        const auto failure = readOnce(*m_link, request, round.values);
        if (failure && failure->error == LinkError::IllegalAddress && splits < m_locations.size()) {
            const auto halves = plc::splitRead(request, m_locations, m_model.limits);
            if (!halves.empty()) {
                ++splits;
                pending.insert(pending.begin(), halves.begin(), halves.end());
                continue;
            }
        }
        RequestOutcome outcome{request, failure, Clock::now()};
        round.requests.push_back(outcome);
        if (!failure) {
            continue;
        }
        if (failure->error == LinkError::Stopped) {
            round.stopped = true;
            round.notices.push_back({Notice::Kind::RequestFailed, request, *failure, 0});
            break;
        }
        if (failure->error == LinkError::IllegalAddress) {
            if (m_refused.empty()) {
                m_refusedSince = round.started;
            }
            m_refused.push_back(outcome);
            refusedMore = true;
        }
        if (losesTheLink(failure->error)) {
            lostWith = failure;
            if (!lossIsNews(*failure)) {
                continue;
            }
        }
        round.notices.push_back({Notice::Kind::RequestFailed, request, *failure, 0});
    }
    if (refusedMore) {
        replan();
    }
}

TagReading readingOf(const AddressConversion &conversion, std::optional<DataType> type, const Round &round) {
    const ModbusLocation &location = conversion.location;
    TagReading reading;
    reading.at = round.started;
    std::optional<LinkFailure> failure;
    for (const auto &outcome : round.requests) {
        const std::int64_t first = outcome.request.offset;
        const std::int64_t end = first + outcome.request.count;
        if (outcome.request.table == location.table && location.offset < end &&
            location.offset + location.count > first) {
            reading.at = std::max(reading.at, outcome.at);
            if (outcome.failure && !failure) {
                failure = outcome.failure;
            }
        }
    }
    reading.value = decode(conversion, type, round.values);
    if (reading.value) {
        return reading;
    }
    if (location.offset < 0) {
        reading.why = NotRead::BelowStart;
    } else if (failure) {
        reading.why = NotRead::LinkFailed;
        reading.failure = *failure;
    } else {
        reading.why = NotRead::OutOfRange;
    }
    return reading;
}

void poll(ReadSession &session, const Polling &polling, const plc::CancelToken &stop,
          const std::function<bool(const Round &)> &onRound) {
    for (std::uint64_t round = 1;; ++round) {
        const auto started = std::chrono::steady_clock::now();
        const Round read = session.readRound();
        if (!onRound(read) || read.stopped || !polling.interval || stop.cancelled() ||
            (polling.repeat && round >= *polling.repeat)) {
            return;
        }
        sleepUnlessStopped(started + *polling.interval, stop);
        if (stop.cancelled()) {
            return;
        }
    }
}

void sleepUnlessStopped(std::chrono::steady_clock::time_point until, const plc::CancelToken &stop) {
    // In short steps, as a signal need not cut a sleep short.
    constexpr auto kStep = std::chrono::milliseconds(20);
    for (auto now = std::chrono::steady_clock::now(); now < until && !stop.cancelled();
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, kStep));
    }
}

} // namespace tarnovel::live
