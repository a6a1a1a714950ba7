// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "live_read/value_decoding.h"
#include "plc_link/cancel_token.h"
#include "plc_link/link_failure.h"
#include "plc_link/link_settings.h"
#include "plc_link/read_plan.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnovel::plc {
class ModbusLink;
}

namespace tarnovel::live {

using Clock = std::chrono::system_clock;

// One request of a round as it went.
struct RequestOutcome {
    plc::ReadRequest request;
    std::optional<plc::LinkFailure> failure; // none when its reply came
    Clock::time_point at;                    // when its reply came, or it failed
};

// What a face says about a round; nothing in it repeats an earlier round.
struct Notice {
    enum class Kind {
        RequestFailed, // `request` failed with `failure`: said once for a range the slave refused,
                       // and once while the link stays lost the same way
        ConnectFailed, // the link could not be opened: `failure`
        Restored       // the link works again after `lostRounds` rounds without it
    };
    Kind kind = Kind::RequestFailed;
    plc::ReadRequest request;
    plc::LinkFailure failure;
    std::size_t lostRounds = 0;
};

struct Round {
    Clock::time_point started;
    ReadValues values;
    std::vector<RequestOutcome> requests; // as finally sent, and the ranges refused in earlier rounds
    std::vector<Notice> notices;
    std::size_t strayBytes = 0; // dropped before this round's requests
    bool stopped = false;       // a stop came before every request was answered
    // How the link was lost in this round, or could not be opened; none while it works.
    std::optional<plc::LinkFailure> lost;
};

// Why a tag has no value in a round.
enum class NotRead {
    None,       // it was read
    BelowStart, // it lies below the start address: no master can reach it
    OutOfRange, // it lies past the protocol's range: no request covers it
    LinkFailed  // a request that covers it failed: the reading's `failure` says how
};

struct TagReading {
    std::optional<DecodedValue> value;
    NotRead why = NotRead::None;
    plc::LinkFailure failure;
    Clock::time_point at; // its last reply, else the round's start
};

// The tag's value in `round`, or why it has none.
TagReading readingOf(const AddressConversion &conversion, std::optional<DataType> type, const Round &round);

// Reads a fixed set of locations, round after round, in the cheapest
// requests: the link is opened when first needed and again in the round
// after one that lost it. A request refused with exception 02 is split down
// to single locations, and what stays refused is planned around, until the
// link is opened again or kRefusedAskedAgain has passed: the PLC may have
// been loaded with other limits since. A stop through `cancel` ends a round
// within one request's timeout, and a wait for a reply at once.
class ReadSession {
  public:
    static constexpr std::chrono::seconds kRefusedAskedAgain{60};

    ReadSession(plc::LinkSettings settings, std::vector<ModbusLocation> locations,
                const plc::CancelToken &cancel, const plc::RequestLimits &limits = {});
    ~ReadSession();
    ReadSession(const ReadSession &) = delete;
    ReadSession &operator=(const ReadSession &) = delete;

    // The requests of the next round.
    const std::vector<plc::ReadRequest> &plan() const { return m_plan; }
    // Reads `locations` from the next round on, over the same link and
    // around the ranges already refused.
    void setLocations(std::vector<ModbusLocation> locations);
    Round readRound();

  private:
    void readPlanned(Round &round);
    void replan();
    // Whether this round's loss is news: the first of a run, or another cause.
    bool lossIsNews(const plc::LinkFailure &failure);

    plc::LinkSettings m_settings;
    std::vector<ModbusLocation> m_locations;
    const plc::CancelToken &m_cancel;
    plc::LineModel m_model;
    std::vector<plc::ReadRequest> m_plan;
    std::vector<RequestOutcome> m_refused; // exception 02, each said once while it stays refused
    Clock::time_point m_refusedSince;      // when the ranges refused were last asked
    void askRefusedAgain();
    std::unique_ptr<plc::ModbusLink> m_link;
    bool m_linkedBefore = false; // a link was open earlier in the session
    std::size_t m_lostRounds = 0;
    std::optional<plc::LinkError> m_lossSaid;
};

// How often to read: once, or every `interval` for `repeat` rounds or
// until stopped.
struct Polling {
    std::optional<std::chrono::milliseconds> interval;
    std::optional<std::uint64_t> repeat;
};

// Reads round after round as `polling` says, handing each round to
// `onRound`, until a round is stopped, `onRound` gives false, or `stop` is
// cancelled. The wait between rounds ends at once on a stop.
void poll(ReadSession &session, const Polling &polling, const plc::CancelToken &stop,
          const std::function<bool(const Round &)> &onRound);

// Sleeps until `until`, or less once `stop` is cancelled.
void sleepUnlessStopped(std::chrono::steady_clock::time_point until, const plc::CancelToken &stop);

} // namespace tarnovel::live
