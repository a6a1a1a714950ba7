// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "live_read/read_log.h"
#include "live_read/read_session.h"
#include "plc_link/link_settings.h"
#include "windows/common/job_thread.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnovel {

// A table row to read: where it is and the type it is shown as.
struct LiveTag {
    std::size_t row = 0; // in the file
    AddressConversion conversion;
    std::optional<DataType> type; // none: a VD as DINT and REAL both
    std::string input;            // the address cell, UTF-8, for a read log
};

// One round as the window shows it.
struct LiveRound {
    std::vector<live::TagReading> readings;               // a tag each, in the tags' order
    std::optional<plc::LinkFailure> lost;                 // the link was lost or not opened in this round
    ModbusTable lostTable = ModbusTable::HoldingRegister; // the table of the request that lost it
    std::size_t requests = 0;                             // the requests the round took
    std::chrono::milliseconds took{0};
    std::size_t failed = 0; // tags without a value
    // The table's generation the read was started for: a round of a table
    // converted anew since is about other rows, and is dropped.
    std::uint64_t generation = 0;
    // 地址查询's address, read with the tags but neither counted nor logged,
    // and the address it is the reading of: one set since may not be in it yet.
    std::optional<live::TagReading> lookup;
    AddressConversion lookupOf;
};

// Reads the tags of a table on a thread of its own, through a
// live::ReadSession, and hands each round to the owner's thread. Stopping
// ends a read within one request's timeout; destroying it stops and joins.
class LiveReader final : public QObject {
    Q_OBJECT
  public:
    explicit LiveReader(QObject *parent = nullptr);
    ~LiveReader() override;

    // Reads `tags` once, or every `interval` until stopped, appending each
    // round to `log` where one is given; every round carries `generation`.
    // False while a read still runs.
    bool start(const plc::LinkSettings &link, std::vector<LiveTag> tags,
               std::optional<std::chrono::milliseconds> interval,
               std::unique_ptr<live::RoundLog> log = nullptr, std::uint64_t generation = 0,
               const plc::RequestLimits &limits = {});
    // The log of the running read from its next round on; none closes it.
    // The log is written on the reading thread, where the round is made, so
    // that a round is in the file before it is shown, and closed there after
    // the last round, so that stopping loses no line.
    void setLog(std::unique_ptr<live::RoundLog> log);
    // Asks the read to end; `ended` follows.
    void stop();
    bool running() const { return m_job.running(); }
    // The type tag `tag` is shown as, from the next round on.
    void setType(std::size_t tag, std::optional<DataType> type);
    // An address read with the tags from the next round on, over the same
    // link; none reads the tags alone.
    void setLookup(std::optional<LiveTag> lookup);

  signals:
    void roundRead(std::shared_ptr<const tarnovel::LiveRound> round);
    // The log failed and is closed; the read goes on.
    void logStopped(tarnovel::live::LogError error);
    void ended();

  private:
    struct Shared;

    std::shared_ptr<Shared> m_shared;
    std::optional<LiveTag> m_lookup;
    // Last, so that it goes first: its job emits from this object.
    JobThread m_job;
};

} // namespace tarnovel
