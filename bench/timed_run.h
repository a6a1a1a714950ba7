// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One program run timed from fork to exit, for the benchmarks that set
// programs side by side.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct TimedRun {
    double seconds = 0;
    long peakKilobytes = 0;
    double cpuSeconds = 0; // user and system
};

// Runs argv, found on PATH, with standard input from `input` (none: this
// process's) and its output and errors on /dev/null. Ends the benchmark
// when the program exits with more than `status`.
inline TimedRun timedRun(const std::vector<std::string> &argv, const std::string &input = {},
                         int status = 0) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!input.empty()) {
            dup2(open(input.c_str(), O_RDONLY), STDIN_FILENO);
        }
        const int out = open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        std::vector<char *> args;
        for (const auto &arg : argv) {
            args.push_back(const_cast<char *>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int exited = 0;
    rusage usage{};
    wait4(child, &exited, 0, &usage);
    const auto finished = std::chrono::steady_clock::now();
    if (!WIFEXITED(exited) || WEXITSTATUS(exited) > status) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), exited);
        std::exit(1);
    }
    const auto cpu = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return {std::chrono::duration<double>(finished - started).count(), usage.ru_maxrss,
            cpu(usage.ru_utime) + cpu(usage.ru_stime)};
}
