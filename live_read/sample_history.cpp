// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/sample_history.h"

#include "live_read/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tarnovel::live {
namespace {

// Rounds down, also for times before the epoch.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

} // namespace

SampleHistory::SampleHistory(std::size_t seriesCount, HistoryLimits limits)
    : m_limits(limits), m_series(seriesCount), m_bucketMs(std::max<std::int64_t>(limits.firstBucketMs, 1)) {
    m_limits.thinnedCap = std::max<std::size_t>(m_limits.thinnedCap, 2);
}

std::string sampleText(const Sample &sample) {
    if (sample.real) {
        return shortestFloatText(static_cast<float>(sample.value));
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, sample.value).ptr;
    return {text, end};
}

RoundRefusal SampleHistory::addRound(std::int64_t timeMs, std::span<const std::optional<double>> values,
                                     const std::vector<bool> &real) {
    if (values.size() != m_series.size()) {
        return RoundRefusal::WrongWidth;
    }
    if (m_lastTimeMs && timeMs <= *m_lastTimeMs) {
        return RoundRefusal::OutOfOrder;
    }
    m_lastTimeMs = timeMs;
    bool full = false;
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        Series &series = m_series[i];
        series.whole.push_back({timeMs, values[i].value_or(std::numeric_limits<double>::quiet_NaN()),
                                i < real.size() && real[i]});
        while (series.whole.size() > m_limits.wholeCap ||
               series.whole.front().timeMs <= timeMs - m_limits.wholeSpanMs) {
            thin(series, series.whole.front());
            series.whole.pop_front();
        }
        full = full || series.thinned.size() > m_limits.thinnedCap;
    }
    // Every series has a sample in every round, so their buckets match and
    // widen together.
    while (full) {
        m_bucketMs *= 2;
        full = false;
        for (Series &series : m_series) {
            widenBuckets(series);
            full = full || series.thinned.size() > m_limits.thinnedCap;
        }
    }
    return RoundRefusal::None;
}

void SampleHistory::thin(Series &series, const Sample &sample) {
    const std::int64_t key = floorDiv(sample.timeMs, m_bucketMs);
    if (series.thinned.empty() || series.thinned.back().key != key) {
        series.thinned.push_back({key, sample, sample, !std::isnan(sample.value)});
        return;
    }
    Bucket &bucket = series.thinned.back();
    if (std::isnan(sample.value)) {
        return;
    }
    if (!bucket.hasValue) {
        bucket = {key, sample, sample, true};
        return;
    }
    // Strict: of equal values the earliest stays.
    bucket.low = sample.value < bucket.low.value ? sample : bucket.low;
    bucket.high = sample.value > bucket.high.value ? sample : bucket.high;
}

void SampleHistory::widenBuckets(Series &series) {
    std::deque<Bucket> wider;
    for (Bucket bucket : series.thinned) {
        // floor(t / 2w) == floor(floor(t / w) / 2)
        bucket.key = floorDiv(bucket.key, 2);
        if (wider.empty() || wider.back().key != bucket.key) {
            wider.push_back(bucket);
            continue;
        }
        Bucket &merged = wider.back();
        if (!bucket.hasValue) {
            continue;
        }
        if (!merged.hasValue) {
            merged = bucket;
            continue;
        }
        merged.low = bucket.low.value < merged.low.value ? bucket.low : merged.low;
        merged.high = bucket.high.value > merged.high.value ? bucket.high : merged.high;
    }
    series.thinned = std::move(wider);
}

std::vector<Sample> SampleHistory::samples(std::size_t series) const {
    const Series &from = m_series.at(series);
    std::vector<Sample> out;
    out.reserve(sampleCount(series));
    for (const Bucket &bucket : from.thinned) {
        if (!bucket.hasValue || bucket.low.timeMs == bucket.high.timeMs) {
            out.push_back(bucket.low);
        } else if (bucket.low.timeMs < bucket.high.timeMs) {
            out.push_back(bucket.low);
            out.push_back(bucket.high);
        } else {
            out.push_back(bucket.high);
            out.push_back(bucket.low);
        }
    }
    out.insert(out.end(), from.whole.begin(), from.whole.end());
    return out;
}

std::size_t SampleHistory::sampleCount(std::size_t series) const {
    const Series &from = m_series.at(series);
    std::size_t count = from.whole.size();
    for (const Bucket &bucket : from.thinned) {
        count += bucket.hasValue && bucket.low.timeMs != bucket.high.timeMs ? 2 : 1;
    }
    return count;
}

} // namespace tarnovel::live
