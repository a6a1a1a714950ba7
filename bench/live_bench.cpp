// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 点表's live reads against `tarnovel-cli read` on the same 2,000 scattered
// tags from the test slave on 127.0.0.1, in one run:
// - the requests a round of each;
// - the window's worst event-loop delays while it polls every 0.2 s with a
//   trend of eight rows open, against the same window idle;
// - the CPU time a round of each, from the rounds alone: the window's while
//   it polls, the command line's as the difference of a long and a short
//   run; the median of three measurements of 100 rounds each. The test
//   slave's own time, in this process, is left out of the window's.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "bench/timed_run.h"
#include "tag_table/english_wording.h"
#include "tests/plc_test_server.h"
#include "windows/common/desktop_services.h"
#include "windows/common/stored_settings.h"
#include "windows/table/tag_table_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kTags = 2000;
constexpr int kIntervalMs = 200;
constexpr int kMeasureMs = 10000;
constexpr int kCpuRounds = 100;
constexpr int kCpuRuns = 3;
constexpr int kTimerMs = 10;

// Scattered over V memory, the outputs, inputs and analog inputs, as a
// project's tags lie; the first eight are numbers, for the trend.
std::string writeTable(const QTemporaryDir &folder) {
    std::mt19937 random(2026);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::string text = "名称,地址\n";
    for (int i = 0; i < kTags; ++i) {
        char address[32];
        switch (i < 8 ? 1 : i % 7) {
        case 0:
            std::snprintf(address, sizeof address, "V%d.%d", pick(0, 1990), pick(0, 7));
            break;
        case 1:
            std::snprintf(address, sizeof address, "VW%d", 2 * pick(0, 995));
            break;
        case 2:
            std::snprintf(address, sizeof address, "VD%d", 2 * pick(0, 990));
            break;
        case 3:
            std::snprintf(address, sizeof address, "VB%d", pick(0, 1990));
            break;
        case 4:
            std::snprintf(address, sizeof address, "Q%d.%d", pick(0, 31), pick(0, 7));
            break;
        case 5:
            std::snprintf(address, sizeof address, "I%d.%d", pick(0, 31), pick(0, 7));
            break;
        default:
            std::snprintf(address, sizeof address, "AIW%d", 2 * pick(0, 55));
            break;
        }
        text += "T" + std::to_string(i) + "," + address + "\n";
    }
    const std::string path = folder.filePath(QStringLiteral("tags.csv")).toStdString();
    std::FILE *file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return path;
}

int requestsSoFar(const PlcTestServer &server) {
    return server.requests(1) + server.requests(2) + server.requests(3) + server.requests(4) +
           server.otherRequests();
}

double cpuSecondsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop, as the program does, until `done` or `ms` pass;
// a spinning wait would be counted as the window's CPU time.
bool waitUntil(const std::function<bool()> &done, int ms) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start(10);
    if (!done()) {
        loop.exec();
    }
    return done();
}

// The event loop alone, with no timer of this program's waking it.
void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// How late a 10 ms timer fires, sample by sample, over `ms`.
std::vector<double> eventLoopDelays(int ms) {
    std::vector<double> delays;
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kTimerMs);
    qint64 last = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        delays.push_back(std::max(0.0, double(now - last) / 1e6 - kTimerMs));
        last = now;
    });
    clock.start();
    timer.start();
    waitUntil([&clock, ms] { return clock.elapsed() >= ms; }, ms + 1000);
    return delays;
}

double percentile99(std::vector<double> samples) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

int roundsShown(const tarnovel::TagTableWindow &window) {
    static const QRegularExpression rounds(QStringLiteral("轮数 (\\d+)"));
    const auto match = rounds.match(window.liveStatusLabel()->text());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

[[noreturn]] void fail(const char *why) {
    std::fprintf(stderr, "%s\n", why);
    std::exit(1);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const std::string table = writeTable(folder);

    PlcTestServer::Memory memory;
    std::mt19937 random(7);
    std::generate(memory.v.begin(), memory.v.end(), [&random] { return std::uint8_t(random()); });
    PlcTestServer server(memory, PlcTestServer::Behaviour::Plc);
    server.serveLonger(std::chrono::minutes(10), 1000000);
    const std::string address = server.startTcp();

    const std::vector<std::string> cliRead = {TARNOVEL_CLI, "read",  "--csv", table,      "--column",
                                              "地址",       "--tcp", address, "--format", "csv"};
    int before = requestsSoFar(server);
    timedRun(cliRead);
    const int cliRequests = requestsSoFar(server) - before;
    const auto cliPolling = [&cliRead](int rounds) {
        auto argv = cliRead;
        argv.insert(argv.end(), {"--interval", "0.2", "--repeat", std::to_string(rounds)});
        return timedRun(argv).cpuSeconds;
    };
    std::vector<double> cliPerRounds;
    for (int run = 0; run < kCpuRuns; ++run) {
        cliPerRounds.push_back((cliPolling(kCpuRounds + 1) - cliPolling(1)) / kCpuRounds);
    }

    auto settings =
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    tarnovel::plc::LinkSettings link;
    link.target = *tarnovel::plc::parseTcpTarget(address);
    link.timeout = std::chrono::seconds(2);
    tarnovel::stored::setLink(*settings, link);
    tarnovel::stored::setInterval(*settings, kIntervalMs);
    tarnovel::MessageBoxService messages;
    tarnovel::tag_table::EnglishWording wording;
    tarnovel::TagTableWindow window(std::move(settings), messages, wording);
    window.resize(1200, 800);
    window.show();
    window.open(QString::fromStdString(table));
    if (!waitUntil([&window] { return window.idle() && window.model()->rowCount() == kTags; }, 60000)) {
        fail("the table did not open");
    }
    before = requestsSoFar(server);
    window.readOnce();
    if (!waitUntil([&window] { return !window.reading(); }, 60000)) {
        fail("a read did not end");
    }
    const int windowRequests = requestsSoFar(server) - before;

    const double idle = percentile99(eventLoopDelays(kMeasureMs));
    auto *selection = window.view()->selectionModel();
    for (int row = 0; row < 8; ++row) {
        selection->select(window.model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (window.showTrend() == nullptr) {
        fail("no trend");
    }
    window.startWatching();
    if (!waitUntil([&window] { return roundsShown(window) >= 2; }, 60000)) {
        fail("no rounds");
    }
    const double polling = percentile99(eventLoopDelays(kMeasureMs));
    // Without the delay probe's timer or a polling wait, whose wake-ups would count too.
    std::vector<double> windowPerRounds;
    for (int run = 0; run < kCpuRuns; ++run) {
        const int firstRound = roundsShown(window);
        // The test slave serves in this process: its time is not the window's,
        // as it is not the command line's.
        const double cpuBefore = cpuSecondsSoFar() - server.cpuSeconds();
        runEventLoop(kCpuRounds * kIntervalMs);
        windowPerRounds.push_back((cpuSecondsSoFar() - server.cpuSeconds() - cpuBefore) /
                                  std::max(1, roundsShown(window) - firstRound));
    }
    window.stopReading();
    waitUntil([&window] { return !window.reading(); }, 10000);

    std::printf("Requests a round, %d tags: window %d, tarnovel-cli read %d, ratio %.2f (goal 1.00)\n", kTags,
                windowRequests, cliRequests, double(windowRequests) / cliRequests);
    std::printf("Event-loop delay, 99th percentile: idle %.1f ms, polling every 0.2 s with a trend of 8 rows "
                "%.1f ms, %.1f ms above idle (goal <= 50)\n",
                idle, polling, polling - idle);
    const double windowPerRound = median(windowPerRounds);
    const double cliPerRound = median(cliPerRounds);
    std::printf("CPU a round, median of %d runs of %d rounds: window %.2f ms, tarnovel-cli read %.2f ms, "
                "ratio %.2f (goal <= 1.5)\n",
                kCpuRuns, kCpuRounds, windowPerRound * 1e3, cliPerRound * 1e3, windowPerRound / cliPerRound);
    std::fflush(stdout);
    return 0;
}
