// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The trend's sample store: the last hour whole, older samples thinned to
// each bucket's extremes, memory bounded however long it runs.
#include "live_read/sample_history.h"
#include "live_read/value_axes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using tarnovel::live::HistoryLimits;
using tarnovel::live::RoundRefusal;
using tarnovel::live::Sample;
using tarnovel::live::SampleHistory;

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kStartMs = 1'797'000'000'000; // late 2026

std::size_t bound(const HistoryLimits &limits) {
    return limits.wholeCap + 2 * limits.thinnedCap;
}

void expectOrdered(const std::vector<Sample> &samples) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
        ASSERT_LT(samples[i - 1].timeMs, samples[i].timeMs) << "at " << i;
    }
}

struct PollingCase {
    std::string name;
    std::int64_t everyMs;
    std::int64_t runMs;
};

void PrintTo(const PollingCase &row, std::ostream *out) {
    *out << row.name;
}

std::string caseName(const testing::TestParamInfo<PollingCase> &info) {
    return info.param.name;
}

class LastHour : public testing::TestWithParam<PollingCase> {};

// Every sample of the last hour is there as it came, older ones are not lost.
TEST_P(LastHour, IsKeptAtThePollingRate) {
    const PollingCase &polling = GetParam();
    SampleHistory history(2);
    std::vector<Sample> fed;
    for (std::int64_t t = kStartMs; t < kStartMs + polling.runMs; t += polling.everyMs) {
        const double value = std::sin(static_cast<double>(t - kStartMs) / 7'000.0);
        const std::optional<double> round[] = {value, -value};
        ASSERT_EQ(history.addRound(t, round), RoundRefusal::None);
        fed.push_back({t, value});
    }
    const std::int64_t last = fed.back().timeMs;
    const auto hourStart =
        std::find_if(fed.begin(), fed.end(), [last](const Sample &s) { return s.timeMs > last - kHourMs; });
    const std::vector<Sample> kept = history.samples(0);
    ASSERT_GE(kept.size(), static_cast<std::size_t>(fed.end() - hourStart));
    auto keptIt = kept.end() - (fed.end() - hourStart);
    for (auto fedIt = hourStart; fedIt != fed.end(); ++fedIt, ++keptIt) {
        ASSERT_EQ(keptIt->timeMs, fedIt->timeMs);
        ASSERT_EQ(keptIt->value, fedIt->value);
    }
    const std::vector<Sample> mirrored = history.samples(1);
    EXPECT_EQ(mirrored.back().value, -fed.back().value);
    // What is older than the hour is thinned, not dropped.
    EXPECT_EQ(kept.front().timeMs, kStartMs);
    expectOrdered(kept);
}

INSTANTIATE_TEST_SUITE_P(SampleHistory, LastHour,
                         testing::Values(PollingCase{"Every100msFor90Minutes", 100, kHourMs * 3 / 2},
                                         PollingCase{"Every200msFor3Hours", 200, 3 * kHourMs},
                                         PollingCase{"Every1sFor30Minutes", 1'000, kHourMs / 2}),
                         caseName);

class LongRun : public testing::TestWithParam<PollingCase> {};

// The samples kept never pass the bound the header states, and the run's
// start is still there at its end.
TEST_P(LongRun, StaysWithinTheBound) {
    const PollingCase &polling = GetParam();
    const HistoryLimits limits;
    SampleHistory history(1, limits);
    std::size_t most = 0;
    std::int64_t t = kStartMs;
    for (std::int64_t n = 0; t < kStartMs + polling.runMs; ++n, t += polling.everyMs) {
        const std::optional<double> round[] = {static_cast<double>(n % 1000)};
        ASSERT_EQ(history.addRound(t, round), RoundRefusal::None);
        if (n % 6'000 == 0) {
            most = std::max(most, history.sampleCount(0));
        }
    }
    most = std::max(most, history.sampleCount(0));
    EXPECT_LE(most, bound(limits));
    const std::vector<Sample> kept = history.samples(0);
    EXPECT_EQ(kept.size(), history.sampleCount(0));
    EXPECT_EQ(kept.front().timeMs, kStartMs);
    expectOrdered(kept);
}

INSTANTIATE_TEST_SUITE_P(SampleHistory, LongRun,
                         testing::Values(PollingCase{"Every100msFor24Hours", 100, 24 * kHourMs},
                                         // Faster than the whole hour can hold.
                                         PollingCase{"Every20msFor2Hours", 20, 2 * kHourMs}),
                         caseName);

// Each thinned bucket keeps its span's lowest and highest reading with their
// times, through many widenings.
TEST(SampleHistory, ThinnedSpansKeepTheirExtremes) {
    HistoryLimits limits;
    limits.wholeSpanMs = 1'000;
    limits.thinnedCap = 16;
    limits.firstBucketMs = 10;
    SampleHistory history(1, limits);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<Sample> fed;
    for (std::int64_t t = 0; t < 200'000; t += 10) {
        const double value = noise(random) + (t == 123'450 ? 50.0 : 0.0) - (t == 4'560 ? 50.0 : 0.0);
        const std::optional<double> round[] = {value};
        ASSERT_EQ(history.addRound(t, round), RoundRefusal::None);
        fed.push_back({t, value});
    }
    const std::int64_t width = history.bucketMs();
    ASSERT_GT(width, 10 * 512) << "too few widenings to show anything";
    const std::vector<Sample> kept = history.samples(0);
    expectOrdered(kept);
    const std::int64_t thinnedEnd = fed.back().timeMs - limits.wholeSpanMs; // inclusive
    std::size_t checked = 0;
    for (std::int64_t start = 0; start <= thinnedEnd; start += width) {
        const std::int64_t end = std::min(start + width - 1, thinnedEnd);
        const auto from = fed.begin() + start / 10;
        const auto to = fed.begin() + end / 10 + 1;
        const auto byValue = [](const Sample &a, const Sample &b) { return a.value < b.value; };
        const Sample low = *std::min_element(from, to, byValue);
        const Sample high = *std::max_element(from, to, byValue);
        std::vector<Sample> inSpan;
        std::copy_if(kept.begin(), kept.end(), std::back_inserter(inSpan),
                     [&](const Sample &s) { return s.timeMs >= start && s.timeMs <= end; });
        ASSERT_EQ(inSpan.size(), 2u) << "span from " << start;
        EXPECT_EQ(inSpan[0].timeMs, std::min(low.timeMs, high.timeMs)) << "span from " << start;
        EXPECT_EQ(inSpan[1].timeMs, std::max(low.timeMs, high.timeMs)) << "span from " << start;
        EXPECT_EQ(std::min(inSpan[0].value, inSpan[1].value), low.value) << "span from " << start;
        EXPECT_EQ(std::max(inSpan[0].value, inSpan[1].value), high.value) << "span from " << start;
        ++checked;
    }
    EXPECT_GE(checked, 8u);
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const Sample &s) { return s.timeMs == 123'450; }));
    EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [](const Sample &s) { return s.timeMs == 4'560; }));
}

// A failed read is a NaN in the whole hour; a thinned span keeps one only
// where it held no reading at all.
TEST(SampleHistory, FailedReadsBecomeGaps) {
    HistoryLimits limits;
    limits.wholeSpanMs = 100;
    limits.firstBucketMs = 50;
    SampleHistory history(2, limits);
    for (std::int64_t t = 0; t < 300; t += 10) {
        // Series 0 fails from 0 to 40; series 1 fails only at 60.
        const std::optional<double> round[] = {t < 50 ? std::nullopt : std::optional<double>(1.0),
                                               t == 60 ? std::nullopt : std::optional<double>(2.0)};
        ASSERT_EQ(history.addRound(t, round), RoundRefusal::None);
    }
    const std::optional<double> failed[] = {std::nullopt, std::nullopt};
    ASSERT_EQ(history.addRound(300, failed), RoundRefusal::None);

    const std::vector<Sample> first = history.samples(0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().timeMs, 0);
    EXPECT_TRUE(std::isnan(first.front().value));
    EXPECT_EQ(first[1].timeMs, 50);
    EXPECT_EQ(first[1].value, 1.0);
    EXPECT_TRUE(std::isnan(first.back().value));
    const std::vector<Sample> second = history.samples(1);
    EXPECT_TRUE(
        std::none_of(second.begin(), second.end() - 1, [](const Sample &s) { return std::isnan(s.value); }));
    EXPECT_TRUE(std::isnan(second.back().value));
}

struct RefusalCase {
    std::string name;
    std::int64_t timeMs;
    std::size_t width;
    RoundRefusal refusal;
};

void PrintTo(const RefusalCase &row, std::ostream *out) {
    *out << row.name;
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

// A round that cannot be stored leaves the history as it was.
TEST_P(Refusal, LeavesTheHistoryAsItWas) {
    const RefusalCase &row = GetParam();
    SampleHistory history(2);
    const std::optional<double> round[] = {1.0, 2.0};
    ASSERT_EQ(history.addRound(1'000, round), RoundRefusal::None);
    const std::vector<std::optional<double>> values(row.width, 3.0);
    EXPECT_EQ(history.addRound(row.timeMs, values), row.refusal);
    EXPECT_EQ(history.lastTimeMs(), std::optional<std::int64_t>(1'000));
    ASSERT_EQ(history.sampleCount(0), 1u);
    EXPECT_EQ(history.samples(1).front().value, 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    SampleHistory, Refusal,
    testing::Values(RefusalCase{"EarlierTime", 999, 2, RoundRefusal::OutOfOrder},
                    RefusalCase{"SameTime", 1'000, 2, RoundRefusal::OutOfOrder},
                    RefusalCase{"OneValueForTwoSeries", 2'000, 1, RoundRefusal::WrongWidth},
                    RefusalCase{"ThreeValuesForTwoSeries", 2'000, 3, RoundRefusal::WrongWidth}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

} // namespace

namespace {

using tarnovel::live::sampleText;

// A REAL is written as its float's shortest text, kept so through the
// history and its thinning; other numbers as the double they are.
TEST(SampleText, ARealIsItsFloat) {
    const struct {
        const char *name;
        Sample sample;
        const char *text;
    } rows[] = {
        {"real 0.1", {0, static_cast<double>(0.1F), true}, "0.1"},
        {"the same double, not real", {0, static_cast<double>(0.1F), false}, "0.10000000149011612"},
        {"real 100.5", {0, 100.5, true}, "100.5"},
        {"real smallest", {0, static_cast<double>(1e-45F), true}, "1e-45"},
        {"dint", {0, -2147483648.0, false}, "-2147483648"},
        {"dword", {0, 4294967295.0, false}, "4294967295"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(sampleText(row.sample), row.text) << row.name;
    }
}

TEST(SampleText, TheTypeStaysWithThinnedSamples) {
    HistoryLimits limits;
    limits.wholeSpanMs = 1'000;
    limits.firstBucketMs = 100;
    SampleHistory history(2, limits);
    const std::vector<bool> real = {true, false};
    for (std::int64_t t = 0; t < 5'000; t += 10) {
        const std::optional<double> round[] = {static_cast<double>(0.1F), 7.0};
        ASSERT_EQ(history.addRound(kStartMs + t, round, real), RoundRefusal::None);
    }
    const auto first = history.samples(0);
    ASSERT_LT(first.size(), 500u); // thinned
    for (const Sample &sample : {first.front(), first.back()}) {
        EXPECT_EQ(sampleText(sample), "0.1");
    }
    EXPECT_EQ(sampleText(history.samples(1).front()), "7");
}

} // namespace

namespace {

using tarnovel::live::ValueSpan;

// The trend's analogue series share a value axis unless their sizes lie
// more than a hundredfold apart; then the large ones get the second.
TEST(ValueAxes, SplitOnlyFarApartSizes) {
    using Spans = std::vector<std::optional<ValueSpan>>;
    const struct {
        const char *name;
        Spans spans;
        std::vector<int> axes;
    } rows[] = {
        {"one series", {ValueSpan{0, 5000}}, {0}},
        {"fiftyfold", {ValueSpan{0, 10}, ValueSpan{0, 500}}, {0, 0}},
        {"a hundredfold exactly", {ValueSpan{0, 1}, ValueSpan{0, 100}}, {0, 0}},
        {"a thousandfold", {ValueSpan{1000, 2000}, ValueSpan{0, 1}}, {1, 0}},
        {"cut at the widest gap", {ValueSpan{0, 1}, ValueSpan{0, 5}, ValueSpan{0, 10000}}, {0, 0, 1}},
        {"negative sizes count", {ValueSpan{-5000, -4000}, ValueSpan{0, 2}}, {1, 0}},
        {"no values and zeros go first", {std::nullopt, ValueSpan{0, 0}, ValueSpan{0, 3}}, {0, 0, 0}},
        {"zeros beside a split", {ValueSpan{0, 0}, ValueSpan{0, 0.5}, ValueSpan{0, 900}}, {0, 0, 1}},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(tarnovel::live::valueAxes(row.spans), row.axes) << row.name;
    }
}

} // namespace
