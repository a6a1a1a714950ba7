// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarnovel::live {

// One value of a series at a time in milliseconds since the epoch. A NaN
// value marks a round whose read failed, so a plot can break its line there.
struct Sample {
    std::int64_t timeMs = 0;
    double value = 0.0;
    bool real = false; // read as a REAL: its text is the float's, not the double's
};

// A sample's value as the value column shows it: a REAL as the shortest
// text of its float (0.1, not 0.100000001490116), other types as the
// shortest text of the number.
std::string sampleText(const Sample &sample);

// How much a history keeps. The defaults bound a series to
// wholeCap + 2 * thinnedCap = 80,192 samples (about 1.3 MB), however long
// the reads run and however fast they poll.
struct HistoryLimits {
    // The newest span kept sample by sample: the last hour.
    std::int64_t wholeSpanMs = 3'600'000;
    // At most this many of those; faster polling thins within the hour too.
    // One hour at 50 ms.
    std::size_t wholeCap = 72'000;
    // Older samples are kept as the lowest and highest of each bucket, at
    // most this many buckets; when they are full, the bucket width doubles.
    std::size_t thinnedCap = 4'096;
    // The older buckets' width to begin with.
    std::int64_t firstBucketMs = 1'000;
};

// Why a round was not stored.
enum class RoundRefusal {
    None,       // stored
    WrongWidth, // the round has not one value per series
    OutOfOrder, // the round's time is not after the last stored round's
};

// Samples of a fixed number of series, taken in rounds at one time each:
// the last hour whole, older ones thinned to the lowest and highest value
// of each time bucket, so peaks survive while memory stays bounded.
class SampleHistory {
  public:
    explicit SampleHistory(std::size_t seriesCount, HistoryLimits limits = {});

    // One value per series, none where that series' read failed; `real`
    // says which were read as REAL, none when it is empty.
    RoundRefusal addRound(std::int64_t timeMs, std::span<const std::optional<double>> values,
                          const std::vector<bool> &real = {});

    std::size_t seriesCount() const { return m_series.size(); }
    // A series' samples, oldest first: the thinned ones, then the whole ones.
    std::vector<Sample> samples(std::size_t series) const;
    // How many samples() gives, without building them.
    std::size_t sampleCount(std::size_t series) const;
    // The current width of the older buckets.
    std::int64_t bucketMs() const { return m_bucketMs; }
    std::optional<std::int64_t> lastTimeMs() const { return m_lastTimeMs; }

  private:
    // A thinned span: its lowest and its highest reading with their times;
    // a span that held no reading keeps its first failed round.
    struct Bucket {
        std::int64_t key = 0; // the time divided by the bucket width
        Sample low;
        Sample high;
        bool hasValue = false;
    };
    struct Series {
        std::deque<Sample> whole;
        std::deque<Bucket> thinned;
    };

    void thin(Series &series, const Sample &sample);
    void widenBuckets(Series &series);

    HistoryLimits m_limits;
    std::vector<Series> m_series;
    std::int64_t m_bucketMs;
    std::optional<std::int64_t> m_lastTimeMs;
};

} // namespace tarnovel::live
