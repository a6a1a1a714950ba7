// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Process start to first painted window: Tarnovel's V bit window, with every
// library the program links, against a bare QMainWindow with as many
// controls in an executable that links Qt Widgets alone, measured
// alternately in one run on the offscreen platform. Reports medians, their
// ratio and peak memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Sample {
    double milliseconds = 0;
    long peakKilobytes = 0;
};

Sample runProbe(const std::string &probe) {
    int output[2];
    if (pipe(output) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        // Qt's start-up chatter would drown the report.
        freopen("/dev/null", "w", stderr);
        // Offscreen unless told otherwise: run under xvfb-run with
        // QT_QPA_PLATFORM=xcb to measure a real window mapping.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        execl(probe.c_str(), probe.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(output[1]);
    char line[16] = {};
    const auto got = read(output[0], line, sizeof line - 1);
    const auto painted = std::chrono::steady_clock::now();
    close(output[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (got <= 0 || std::string(line) != "painted\n") {
        std::fprintf(stderr, "%s did not paint (status %d)\n", probe.c_str(), status);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(painted - started).count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    const std::string self = argv[0];
    const std::string folder = self.substr(0, self.find_last_of('/') + 1);
    const std::string program = folder + "startup_probe";
    const std::string bareWindow = folder + "bare_window_probe";
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;

    runProbe(program); // warm the file cache for both
    runProbe(bareWindow);
    std::vector<double> tarnovelTimes, bareTimes;
    long tarnovelPeak = 0, barePeak = 0;
    for (int i = 0; i < rounds; ++i) {
        const Sample t = runProbe(program);
        const Sample b = runProbe(bareWindow);
        tarnovelTimes.push_back(t.milliseconds);
        bareTimes.push_back(b.milliseconds);
        tarnovelPeak = std::max(tarnovelPeak, t.peakKilobytes);
        barePeak = std::max(barePeak, b.peakKilobytes);
    }
    const double tarnovel = median(tarnovelTimes);
    const double bare = median(bareTimes);
    std::printf("start to first paint, median of %d: tarnovel %.1f ms, bare window with the same texts and "
                "fonts %.1f ms, ratio %.2f (goal "
                "<= 1.05)\n",
                rounds, tarnovel, bare, tarnovel / bare);
    std::printf("peak memory: tarnovel %ld KiB, bare window %ld KiB, ratio %.2f (goal <= 1.10)\n",
                tarnovelPeak, barePeak, static_cast<double>(tarnovelPeak) / static_cast<double>(barePeak));
    return 0;
}
