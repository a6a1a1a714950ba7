// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// tarnovel-cli converting a 100,000-row workbook (shared strings, as Excel
// saves) to CSV on standard output, against unzip inflating the sheet and
// its strings to /dev/null, alternately in one run on one core; xlsx2csv,
// which a user would otherwise reach for, on the same file beside them.
// Reports the median times, the ratio to unzip and tarnovel-cli's peak memory.
#include "bench/timed_run.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 100000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A tag table as a Chinese project exports it: every kind of address, a
// type and a comment, all as shared strings.
bool writeWorkbook(const std::string &path) {
    lxw_workbook *workbook = workbook_new(path.c_str());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "点表");
    const char *heads[] = {"名称", "地址", "类型", "注释"};
    for (lxw_col_t k = 0; k < 4; ++k) {
        worksheet_write_string(sheet, 0, k, heads[k], nullptr);
    }
    for (int i = 0; i < kRows; ++i) {
        const int n = i % 5000;
        const std::string addresses[] = {"VW" + std::to_string(2 * n),
                                         "V" + std::to_string(n) + "." + std::to_string(i % 8),
                                         "VD" + std::to_string(4 * (n % 2000)),
                                         "Q" + std::to_string(i % 32) + "." + std::to_string(i % 8),
                                         "I" + std::to_string(i % 32) + "." + std::to_string(i % 8),
                                         "AIW" + std::to_string(2 * (i % 56))};
        const std::string texts[] = {"Tag_" + std::to_string(i), addresses[i % 6],
                                     i % 6 == 2  ? "REAL"
                                     : i % 6 < 2 ? "INT"
                                                 : "BOOL",
                                     "温度 " + std::to_string(i % 97)};
        for (lxw_col_t k = 0; k < 4; ++k) {
            worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), k, texts[k].c_str(), nullptr);
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char *argv[]) {
    // All on one core: cores of a virtual machine can run at different
    // speeds, which would decide the ratio otherwise.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);
    const std::string cli = argc > 1 ? argv[1] : TARNOVEL_CLI;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string path = "/tmp/tarnovel_cli_xlsx_bench_" + std::to_string(getpid()) + ".xlsx";
    // Written by a child of its own: the pages libxlsxwriter takes would
    // otherwise count in the peak of every program forked from here.
    const pid_t writer = fork();
    if (writer == 0) {
        _exit(writeWorkbook(path) ? 0 : 1);
    }
    int written = 0;
    if (waitpid(writer, &written, 0) != writer || !WIFEXITED(written) || WEXITSTATUS(written) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const std::vector<std::string> tarnovel = {cli, "--csv", path, "--column", "地址"};
    const std::vector<std::string> unzip = {"unzip", "-p", path, "xl/worksheets/sheet1.xml",
                                            "xl/sharedStrings.xml"};
    const std::vector<std::string> xlsx2csv = {"xlsx2csv", path};
    const bool haveXlsx2csv = std::system("command -v xlsx2csv > /dev/null") == 0;
    timedRun(tarnovel); // warm the file cache and the programs
    timedRun(unzip);
    std::vector<double> tarnovelTimes, unzipTimes, xlsx2csvTimes;
    long peak = 0;
    for (int i = 0; i < rounds; ++i) {
        const TimedRun t = timedRun(tarnovel);
        unzipTimes.push_back(timedRun(unzip).seconds);
        tarnovelTimes.push_back(t.seconds);
        peak = std::max(peak, t.peakKilobytes);
    }
    // xlsx2csv is slow: three rounds are enough to place it.
    for (int i = 0; haveXlsx2csv && i < std::min(rounds, 3); ++i) {
        xlsx2csvTimes.push_back(timedRun(xlsx2csv).seconds);
    }
    const double t = median(tarnovelTimes);
    const double u = median(unzipTimes);
    std::printf("%d-row workbook (%ju bytes, shared strings) to CSV on standard output, median of %d:\n",
                kRows, static_cast<std::uintmax_t>(std::filesystem::file_size(path)), rounds);
    std::printf("  tarnovel-cli --csv FILE --column 地址: %.3f s, peak %ld KiB\n", t, peak);
    std::printf("  unzip -p FILE (sheet and shared strings): %.3f s\n", u);
    std::printf("  ratio %.2f (goal <= 3.00)\n", t / u);
    if (haveXlsx2csv) {
        const double x = median(xlsx2csvTimes);
        std::printf("  xlsx2csv FILE (median of %zu): %.3f s, %.1f times tarnovel-cli's\n",
                    xlsx2csvTimes.size(), x, x / t);
    } else {
        std::printf("  xlsx2csv is not installed (apt-get install xlsx2csv)\n");
    }
    if (argc > 3 && std::string(argv[3]) == "--keep") {
        std::printf("kept %s\n", path.c_str());
        return 0;
    }
    std::remove(path.c_str());
    return 0;
}
