// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// `tarnovel FILE` on a 100,000-row tag table, from the start to the status
// line's counts, against `tarnovel-cli --csv` converting the same file to
// /dev/null, alternately on the same two cores in one run; and the window's peak memory
// per row above the same window with a table of no rows. Offscreen unless
// QT_QPA_PLATFORM says otherwise: no X server shares the cores, so the
// figures are steadier. Under xvfb-run with QT_QPA_PLATFORM=xcb it measures
// a real window.
#include "bench/timed_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr const char *kHeader = "Name,Address,Type,Comment\n";

// Tags as an S7-200 project lists them: mostly V memory, then inputs,
// outputs and flags; some addresses carry their type, and a few are wrong
// (a flag, an odd word, a ninth bit, a typo) or warned (an input a Smart's
// slave does not map, a word past x9999).
void writeTable(const std::string &path) {
    std::mt19937 random(20260);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    static const char *const kTypes[] = {"BOOL", "BYTE", "WORD", "INT", "DWORD", "DINT", "REAL"};
    std::FILE *file = std::fopen(path.c_str(), "w");
    std::fputs(kHeader, file);
    for (int i = 0; i < kRows; ++i) {
        char address[32];
        const char *type = "";
        switch (i % 20) {
        case 0:
        case 1:
        case 2:
            std::snprintf(address, sizeof address, "V%d.%d", pick(0, 8191), pick(0, 7));
            type = "BOOL";
            break;
        case 3:
            std::snprintf(address, sizeof address, "VB%d", pick(0, 8191));
            type = "BYTE";
            break;
        case 4:
        case 5:
        case 6:
            std::snprintf(address, sizeof address, "VW%d", 2 * pick(0, 4095));
            type = kTypes[2 + i % 2];
            break;
        case 7:
        case 8:
            std::snprintf(address, sizeof address, "VD%d", 4 * pick(0, 2047));
            type = kTypes[4 + i % 3];
            break;
        case 9:
            std::snprintf(address, sizeof address, "VD%d:REAL", 4 * pick(0, 2047));
            break;
        case 10:
        case 11:
            std::snprintf(address, sizeof address, "I%d.%d", pick(0, 15), pick(0, 7));
            type = "BOOL";
            break;
        case 12:
        case 13:
            std::snprintf(address, sizeof address, "Q%d.%d", pick(0, 15), pick(0, 7));
            type = "BOOL";
            break;
        case 14:
            // Flags have no Modbus address: one row in a hundred.
            std::snprintf(address, sizeof address, "%s%d.%d", i % 100 == 14 ? "M" : "V", pick(0, 31),
                          pick(0, 7));
            type = "BOOL";
            break;
        case 15:
            std::snprintf(address, sizeof address, "VW%d:INT", 2 * pick(0, 4095));
            break;
        case 16:
            std::snprintf(address, sizeof address, "AIW%d", 2 * pick(0, 31));
            type = "INT";
            break;
        case 17:
            std::snprintf(address, sizeof address, "QB%d", pick(0, 15));
            type = "BYTE";
            break;
        case 18:
            // One in a hundred rows is wrong, one in a hundred warned.
            if (i % 100 == 18) {
                std::snprintf(address, sizeof address, "%s",
                              (i / 100) % 3 == 0   ? "VW101"
                              : (i / 100) % 3 == 1 ? "V10.8"
                                                   : "VX12");
            } else if (i % 100 == 38) {
                std::snprintf(address, sizeof address, "%s%d", (i / 100) % 2 == 0 ? "I40." : "VW",
                              (i / 100) % 2 == 0 ? pick(0, 7) : 2 * pick(10000, 16000));
            } else {
                std::snprintf(address, sizeof address, "VW%d", 2 * pick(0, 4095));
            }
            break;
        default:
            std::snprintf(address, sizeof address, "V%d.%d", pick(0, 8191), pick(0, 7));
            break;
        }
        std::fprintf(file, "Tag_%05d,%s,%s,\"Line %d, station %d\"\n", i, address, type, pick(1, 9),
                     pick(1, 40));
    }
    std::fclose(file);
}

long fileSize(const std::string &path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// What a probe reported: its moments in ms since its main(), "peak" in KiB,
// and the status text.
struct ProbeRun {
    double milliseconds = 0; // start to the painted counts, seen from here
    std::map<std::string, double> moments;
    std::string status;
};

ProbeRun runProbe(const std::string &probe, const std::string &table) {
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
        dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        execl(probe.c_str(), probe.c_str(), table.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(output[1]);
    std::string text;
    char buffer[4096];
    auto reported = started;
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) {
        if (text.empty()) {
            reported = std::chrono::steady_clock::now();
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ProbeRun run;
    run.milliseconds = std::chrono::duration<double, std::milli>(reported - started).count();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            const std::string name = line.substr(0, space);
            if (name == "status") {
                run.status = line.substr(space + 1);
            } else {
                run.moments[name] = std::atof(line.c_str() + space + 1);
            }
        }
        at = end + 1;
    }
    if (run.moments.count("counts") == 0 || run.moments.count("peak") == 0) {
        std::fprintf(stderr, "table_probe %s did not show the counts (status %d)\n", table.c_str(), status);
        std::exit(1);
    }
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    // Both programs on the same two cores, as many as the window has busy
    // threads (the cli has one): cores of a virtual machine can run at
    // different speeds, which would decide the ratio otherwise.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof two, &two);
    const std::string self = argv[0];
    const std::string probe = self.substr(0, self.find_last_of('/') + 1) + "table_probe";
    const std::string cli = argc > 1 ? argv[1] : TARNOVEL_CLI;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;

    // Settings of their own, so that the runs neither read the user's start
    // address nor fill the user's recent tables.
    char folder[] = "/tmp/tarnovel_table_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", folder, 1);
    const std::string table = std::string(folder) + "/tags.csv";
    const std::string empty = std::string(folder) + "/empty.csv";
    writeTable(table);
    {
        std::FILE *file = std::fopen(empty.c_str(), "w");
        std::fputs(kHeader, file);
        std::fclose(file);
    }
    const std::vector<std::string> convert = {cli, "--csv", table, "--column", "Address"};

    runProbe(probe, table);   // warm the file cache for both
    timedRun(convert, {}, 1); // 1: a table with errors in it, as this one has
    std::vector<double> windowTimes, cliTimes, emptyTimes, tablePeaks, emptyPeaks;
    std::map<std::string, std::vector<double>> moments;
    std::string status, emptyStatus;
    for (int i = 0; i < rounds; ++i) {
        const ProbeRun loaded = runProbe(probe, table);
        cliTimes.push_back(timedRun(convert, {}, 1).seconds * 1000);
        const ProbeRun bare = runProbe(probe, empty);
        windowTimes.push_back(loaded.milliseconds);
        emptyTimes.push_back(bare.milliseconds);
        tablePeaks.push_back(loaded.moments.at("peak"));
        emptyPeaks.push_back(bare.moments.at("peak"));
        for (const auto &[name, value] : loaded.moments) {
            moments[name].push_back(value);
        }
        status = loaded.status;
        emptyStatus = bare.status;
    }
    // A failed open shows its reason instead of the counts.
    if (status.find(std::to_string(kRows)) == std::string::npos ||
        emptyStatus.find(" 0 ") == std::string::npos) {
        std::fprintf(stderr, "the window did not count the tables' rows: %s / %s\n", status.c_str(),
                     emptyStatus.c_str());
        return 1;
    }
    const double window = median(windowTimes);
    const double line = median(cliTimes);
    std::printf("100,000-row tag table, median of %d: tarnovel FILE to the status line's counts %.1f ms, "
                "tarnovel-cli --csv to /dev/null %.1f ms, ratio %.2f (goal <= 2.00)\n",
                rounds, window, line, window / line);
    std::printf("  status line: %s\n", status.c_str());
    // What no table can go below: Qt's start, the windows and their first paint.
    std::printf("  the same window on a table of no rows: %.1f ms, %.2f times the cli\n", median(emptyTimes),
                median(emptyTimes) / line);
    // Where the time goes, from the medians of the probe's moments (ms since
    // its main); the window's first paint falls within the reading.
    const auto at = [&moments](const char *name) { return median(moments[name]); };
    std::printf("  steps (medians, ms): before main %.1f, QApplication %.1f, windows up to the 点表 window "
                "shown %.1f, reading and converting %.1f (the window first painted %.1f into it), taking the "
                "table %.1f, laying out and painting the counts %.1f\n",
                window - at("counts"), at("application"), at("shown") - at("application"),
                at("read") - at("shown"), at("painted") - at("shown"), at("taken") - at("read"),
                at("counts") - at("taken"));
    const long size = fileSize(table);
    const double perRow = (median(tablePeaks) - median(emptyPeaks)) * 1024.0 / kRows;
    const double goal = 150.0 + static_cast<double>(size) / kRows;
    std::printf("peak memory: %.0f KiB with the table, %.0f KiB with a table of no rows; %.0f bytes a row "
                "(goal <= 150 + the file's %.0f bytes a row = %.0f)\n",
                median(tablePeaks), median(emptyPeaks), perRow, static_cast<double>(size) / kRows, goal);
    // The tables and the settings the windows wrote.
    std::filesystem::remove_all(folder);
    return 0;
}
