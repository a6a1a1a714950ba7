// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// tarnovel-cli streaming a million mixed addresses to CSV on one thread,
// against mawk copying a column of the same file, alternately in one run.
// Reports the median times, their ratio, the same for an S7-1200's TIA
// Portal addresses beside them, and peak memory at two input sizes
// and for lines of 4,000 bytes, to show that memory grows neither with the
// number of lines nor with their length, and the tag-table reader's peak
// memory against the size of a table's one 20 MB record.
#include "bench/timed_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Every kind of address, forward and reverse, as a tag list would hold them.
void writeAddresses(const std::string &path, int count) {
    std::mt19937 random(12345);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::FILE *file = std::fopen(path.c_str(), "w");
    for (int i = 0; i < count; ++i) {
        switch (i % 16) {
        case 14:
            std::fprintf(file, "4x%04d\n", pick(1, 9999));
            break;
        case 15:
            std::fprintf(file, "IB%d\n", pick(0, 31));
            break;
        case 0:
            std::fprintf(file, "I%d.%d\n", pick(0, 31), pick(0, 7));
            break;
        case 1:
            std::fprintf(file, "Q%d.%d\n", pick(0, 31), pick(0, 7));
            break;
        case 2:
            std::fprintf(file, "AIW%d\n", 2 * pick(0, 55));
            break;
        case 3:
            std::fprintf(file, "V%d.%d\n", pick(0, 20479), pick(0, 7));
            break;
        case 4:
            std::fprintf(file, "VB%d\n", pick(0, 20479));
            break;
        case 5:
            std::fprintf(file, "VW%d\n", 2 * pick(0, 10239));
            break;
        case 6:
            std::fprintf(file, "VD%d\n", 2 * pick(0, 10238));
            break;
        case 7:
            std::fprintf(file, "4%04d\n", pick(1, 9999));
            break;
        case 8:
            std::fprintf(file, "4%05d\n", pick(1, 65536));
            break;
        case 9:
            std::fprintf(file, "4%04d.%02d\n", pick(1, 9999), pick(0, 15));
            break;
        case 10:
            std::fprintf(file, "hr %d\n", pick(0, 65535));
            break;
        case 11:
            std::fprintf(file, "coil:%d\n", pick(0, 255));
            break;
        case 12:
            std::fprintf(file, "1%04d\n", pick(1, 256));
            break;
        default:
            std::fprintf(file, "3%04d\n", pick(1, 56));
            break;
        }
    }
    std::fclose(file);
}

// The S7-1200's forms, with MB_HOLD_REG in DB10, forward and reverse.
void writeTiaAddresses(const std::string &path, int count) {
    std::mt19937 random(54321);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::FILE *file = std::fopen(path.c_str(), "w");
    for (int i = 0; i < count; ++i) {
        switch (i % 12) {
        case 0:
            std::fprintf(file, "%%I%d.%d\n", pick(0, 1023), pick(0, 7));
            break;
        case 1:
            std::fprintf(file, "%%Q%d.%d\n", pick(0, 1023), pick(0, 7));
            break;
        case 2:
            std::fprintf(file, "%%IW%d\n", 2 * pick(0, 511));
            break;
        case 3:
            std::fprintf(file, "%%DB10.DBX%d.%d\n", pick(0, 65535), pick(0, 7));
            break;
        case 4:
            std::fprintf(file, "%%DB10.DBB%d\n", pick(0, 65535));
            break;
        case 5:
            std::fprintf(file, "%%DB10.DBW%d\n", 2 * pick(0, 32767));
            break;
        case 6:
            std::fprintf(file, "%%DB10.DBD%d\n", 2 * pick(0, 32766));
            break;
        case 7:
            std::fprintf(file, "4%04d\n", pick(1, 9999));
            break;
        case 8:
            std::fprintf(file, "4%05d\n", pick(1, 65535));
            break;
        case 9:
            std::fprintf(file, "hr %d\n", pick(0, 65534));
            break;
        case 10:
            std::fprintf(file, "1%04d\n", pick(1, 8192));
            break;
        default:
            std::fprintf(file, "3%04d\n", pick(1, 512));
            break;
        }
    }
    std::fclose(file);
}

// A tag table with one record of 20 MB, in three shapes: one long cell, a
// quoted cell over many lines, and very many short cells.
constexpr long kRecordBytes = 20'000'000;

void writeLongRecord(const std::string &path, int shape) {
    std::string record;
    record.reserve(kRecordBytes + 16);
    if (shape == 0) {
        record.assign(kRecordBytes, 'x');
    } else if (shape == 1) {
        record = "\"";
        while (record.size() < kRecordBytes) {
            record.append(99, 'y').push_back('\n');
        }
        record.push_back('"');
    } else {
        while (record.size() < kRecordBytes) {
            record.append("zzzzzzzzz,");
        }
        record.pop_back();
    }
    std::FILE *file = std::fopen(path.c_str(), "w");
    std::fprintf(file, "Name,Address\nPump,VW100\n%s,VW2\nValve,VW4\n", record.c_str());
    std::fclose(file);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
    // Both programs on one core: cores of a virtual machine can run at
    // different speeds, which would decide the ratio otherwise.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);
    const std::string cli = argc > 1 ? argv[1] : TARNOVEL_CLI;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string big = "/tmp/tarnovel_cli_bench_1m.txt";
    const std::string small = "/tmp/tarnovel_cli_bench_100k.txt";
    const std::string tia = "/tmp/tarnovel_cli_bench_1m_s7_1200.txt";
    writeAddresses(big, 1000000);
    writeAddresses(small, 100000);
    writeTiaAddresses(tia, 1000000);

    const std::vector<std::string> tarnovel = {cli, "--format", "csv"};
    const std::vector<std::string> awk = {"mawk", "-F,", "{print $1\",\"$1}"};
    timedRun(tarnovel, big, 1); // warm the file cache for both
    timedRun(awk, big, 1);
    const std::vector<std::string> tarnovelTia = {cli,       "--format", "csv",      "--family",
                                                  "s7-1200", "--start",  "DB10.DBW0"};
    std::vector<double> tarnovelTimes, awkTimes, tiaTimes, tiaAwkTimes;
    long tarnovelPeak = 0, awkPeak = 0;
    for (int i = 0; i < rounds; ++i) {
        const TimedRun t = timedRun(tarnovel, big, 1);
        const TimedRun a = timedRun(awk, big, 1);
        tiaTimes.push_back(timedRun(tarnovelTia, tia, 1).seconds);
        tiaAwkTimes.push_back(timedRun(awk, tia, 1).seconds);
        tarnovelTimes.push_back(t.seconds);
        awkTimes.push_back(a.seconds);
        tarnovelPeak = std::max(tarnovelPeak, t.peakKilobytes);
        awkPeak = std::max(awkPeak, a.peakKilobytes);
    }
    const long smallPeak = timedRun(tarnovel, small, 1).peakKilobytes;
    const std::string longLines = "/tmp/tarnovel_cli_bench_long.txt";
    {
        std::FILE *file = std::fopen(longLines.c_str(), "w");
        const std::string line(4000, 'V');
        for (int i = 0; i < 20000; ++i) {
            std::fprintf(file, "%s\n", line.c_str());
        }
        std::fclose(file);
    }
    const long longPeak = timedRun(tarnovel, longLines, 1).peakKilobytes;
    std::remove(longLines.c_str());
    std::vector<long> recordPeaks;
    const std::string table = "/tmp/tarnovel_cli_bench_table.csv";
    for (int shape = 0; shape < 3; ++shape) {
        writeLongRecord(table, shape);
        recordPeaks.push_back(
            timedRun({cli, "--csv", table, "--column", "Address"}, "/dev/null", 1).peakKilobytes);
    }
    std::remove(table.c_str());
    const double t = median(tarnovelTimes);
    const double a = median(awkTimes);
    std::printf(
        "1,000,000 mixed addresses to CSV, median of %d: tarnovel-cli (one thread) %.3f s, mawk column copy "
        "%.3f s, ratio %.2f (goal <= 1.50)\n",
        rounds, t, a, t / a);
    const double tiaT = median(tiaTimes);
    const double tiaA = median(tiaAwkTimes);
    std::printf(
        "1,000,000 S7-1200 addresses (%%DB10.DBW20, %%IW64, 40011 …) to CSV: tarnovel-cli %.3f s, mawk "
        "%.3f s, ratio %.2f (reported)\n",
        tiaT, tiaA, tiaT / tiaA);
    std::printf(
        "peak memory: tarnovel-cli %ld KiB for 1,000,000 lines, %ld KiB for 100,000, %ld KiB for 20,000 "
        "lines of 4,000 bytes (mawk %ld KiB)\n",
        tarnovelPeak, smallPeak, longPeak, awkPeak);
    const auto times = [](long kilobytes) { return kilobytes * 1024.0 / kRecordBytes; };
    std::printf("tag table with one 20 MB record: peak %ld KiB (%.2fx the record) for one long cell, %ld KiB "
                "(%.2fx) for "
                "a quoted cell over 200,000 lines, %ld KiB (%.2fx) for 2,000,000 short cells\n",
                recordPeaks[0], times(recordPeaks[0]), recordPeaks[1], times(recordPeaks[1]), recordPeaks[2],
                times(recordPeaks[2]));
    std::remove(big.c_str());
    std::remove(small.c_str());
    std::remove(tia.c_str());
    return 0;
}
