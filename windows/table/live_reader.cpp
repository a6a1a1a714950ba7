// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/live_reader.h"

#include <mutex>

namespace tarnovel {

// What the reading thread and the window share.
struct LiveReader::Shared {
    plc::CancelToken stop;
    std::mutex mutex;
    std::vector<std::optional<DataType>> types; // under `mutex`
    std::unique_ptr<live::RoundLog> log;        // under `mutex`; written a round at a time
    std::optional<LiveTag> lookup;              // under `mutex`
    bool lookupChanged = false;                 // under `mutex`: not yet in the session's plan
    bool finished = false;                      // under `mutex`: no round comes any more
};

namespace {

std::vector<ModbusLocation> locationsOf(const std::vector<LiveTag> &tags,
                                        const std::optional<LiveTag> &lookup) {
    std::vector<ModbusLocation> locations;
    locations.reserve(tags.size() + 1);
    for (const LiveTag &tag : tags) {
        locations.push_back(tag.conversion.location);
    }
    if (lookup) {
        locations.push_back(lookup->conversion.location);
    }
    return locations;
}

} // namespace

LiveReader::LiveReader(QObject *parent) : QObject(parent) {}

LiveReader::~LiveReader() = default;

bool LiveReader::start(const plc::LinkSettings &link, std::vector<LiveTag> tags,
                       std::optional<std::chrono::milliseconds> interval, std::unique_ptr<live::RoundLog> log,
                       std::uint64_t generation, const plc::RequestLimits &limits) {
    if (running()) {
        return false;
    }
    m_shared = std::make_shared<Shared>();
    m_shared->log = std::move(log);
    m_shared->lookup = m_lookup;
    for (const LiveTag &tag : tags) {
        m_shared->types.push_back(tag.type);
    }
    auto work = [this, shared = m_shared, link, tags = std::move(tags), interval, generation,
                 limits](WorkControl &) {
        std::optional<LiveTag> lookup;
        {
            const std::lock_guard lock(shared->mutex);
            lookup = shared->lookup;
            shared->lookupChanged = false;
        }
        live::ReadSession session(link, locationsOf(tags, lookup), shared->stop, limits);
        live::poll(session, {interval, std::nullopt}, shared->stop, [&](const live::Round &round) {
            if (round.stopped) {
                return false; // a round cut short says nothing true of the slave
            }
            auto shown = std::make_shared<LiveRound>();
            shown->generation = generation;
            shown->took =
                std::chrono::duration_cast<std::chrono::milliseconds>(live::Clock::now() - round.started);
            shown->requests = session.plan().size();
            shown->lost = round.lost;
            for (const auto &outcome : round.requests) {
                if (outcome.failure && round.lost && outcome.failure->error == round.lost->error) {
                    shown->lostTable = outcome.request.table;
                    break;
                }
            }
            std::vector<std::optional<DataType>> types;
            if (lookup) {
                shown->lookup = live::readingOf(lookup->conversion, lookup->type, round);
                shown->lookupOf = lookup->conversion;
            }
            {
                const std::lock_guard lock(shared->mutex);
                types = shared->types;
                if (shared->lookupChanged) {
                    lookup = shared->lookup;
                    shared->lookupChanged = false;
                    session.setLocations(locationsOf(tags, lookup));
                }
            }
            shown->readings.reserve(tags.size());
            for (std::size_t tag = 0; tag < tags.size(); ++tag) {
                shown->readings.push_back(live::readingOf(tags[tag].conversion, types[tag], round));
                shown->failed += shown->readings.back().value ? 0 : 1;
            }
            std::optional<live::LogError> logFailure;
            {
                const std::lock_guard lock(shared->mutex);
                if (shared->log && shared->log->append(shown->readings) != live::LogError::None) {
                    logFailure = shared->log->error();
                    shared->log.reset();
                }
            }
            // Queued to this object, so nothing arrives once it is gone.
            QMetaObject::invokeMethod(
                this, [this, shown] { emit roundRead(shown); }, Qt::QueuedConnection);
            if (logFailure) {
                QMetaObject::invokeMethod(
                    this, [this, error = *logFailure] { emit logStopped(error); }, Qt::QueuedConnection);
            }
            return true;
        });
        const std::lock_guard lock(shared->mutex);
        shared->log.reset(); // closed after the last round it takes
        shared->finished = true;
    };
    return m_job.start(
        std::move(work), [this] { emit ended(); }, [shared = m_shared] { shared->stop.cancel(); });
}

void LiveReader::stop() {
    m_job.cancel();
}

void LiveReader::setLog(std::unique_ptr<live::RoundLog> log) {
    if (!m_shared || !running()) {
        return; // no read takes it: it closes here
    }
    const std::lock_guard lock(m_shared->mutex);
    if (!m_shared->finished) {
        m_shared->log = std::move(log);
    } // else no round takes it any more: it closes here, not with the next read
}

void LiveReader::setType(std::size_t tag, std::optional<DataType> type) {
    if (!m_shared) {
        return;
    }
    const std::lock_guard lock(m_shared->mutex);
    if (tag < m_shared->types.size()) {
        m_shared->types[tag] = type;
    }
}

void LiveReader::setLookup(std::optional<LiveTag> lookup) {
    m_lookup = std::move(lookup);
    if (!m_shared) {
        return;
    }
    const std::lock_guard lock(m_shared->mutex);
    m_shared->lookup = m_lookup;
    m_shared->lookupChanged = true;
}

} // namespace tarnovel
