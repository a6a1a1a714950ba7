// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a converted 100,000-row sheet (Name, Address VW100+2i, Type,
// Comment) back into its workbook kept whole, against libxlsxwriter writing
// the same cells and results to a new workbook, alternately in one run, each
// in a child process of its own. Reports the median times, their ratio
// (goal: at most 1.5) and each one's peak memory.
#include "tag_table/english_wording.h"
#include "tag_table/kept_workbook.h"
#include "tag_table/sheet_converter.h"
#include "tag_table/xlsx_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarnovel;
using namespace tarnovel::tag_table;

constexpr int kRows = 100000;
constexpr int kRounds = 7;

struct Run {
    double seconds = 0;
    long peakKilobytes = 0;
};

// `work` in a child process: its time and peak memory.
template <typename Work> Run inChild(Work work) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::_Exit(work() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a save failed\n");
        std::exit(1);
    }
    return {elapsed.count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tarnovel-kept-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string book = (folder / "tags.xlsx").string();
    {
        XlsxWriter writer(book, "Tags");
        const auto text = [](std::size_t column, std::string value) {
            return XlsxCell{column, XlsxCell::Kind::String, std::move(value)};
        };
        writer.writeRow(1, {text(0, "Name"), text(1, "Address"), text(2, "Type"), text(3, "Comment")});
        for (int i = 0; i < kRows; ++i) {
            writer.writeRow(static_cast<std::size_t>(i) + 2,
                            {text(0, "Tag " + std::to_string(i)), text(1, "VW" + std::to_string(100 + 2 * i)),
                             text(2, i % 3 ? "INT" : "REAL"), text(3, "温度 " + std::to_string(i % 97))});
        }
        if (writer.finish().fault != XlsxWriteFault::None) {
            return 1;
        }
    }
    TagTableOptions options;
    options.column = "Address";
    options.typeColumn = "Type";
    const ModbusSettings settings;
    const EnglishWording wording;
    std::vector<std::size_t> every(kColumns.size());
    std::iota(every.begin(), every.end(), std::size_t{0});

    std::vector<double> kept;
    std::vector<double> fresh;
    long keptPeak = 0;
    long freshPeak = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Run keptRun = inChild([&] {
            return saveKeptWorkbook(book, "", (folder / "kept.xlsx").string(), options, settings, every,
                                    wording)
                       .fault == KeptFault::None;
        });
        const Run freshRun = inChild([&] {
            XlsxWriter writer((folder / "new.xlsx").string(), "Tags");
            XlsxSheetSink sink(writer);
            const auto done = convertWorkbook(book, "", options, settings, every, wording, sink);
            return !done.headerFault && !sink.failed() && writer.finish().fault == XlsxWriteFault::None;
        });
        kept.push_back(keptRun.seconds);
        fresh.push_back(freshRun.seconds);
        keptPeak = std::max(keptPeak, keptRun.peakKilobytes);
        freshPeak = std::max(freshPeak, freshRun.peakKilobytes);
    }
    const double keptTime = median(kept);
    const double freshTime = median(fresh);
    std::printf("%d rows, median of %d rounds\n", kRows, kRounds);
    std::printf("kept whole:       %.3f s, peak %ld KiB\n", keptTime, keptPeak);
    std::printf("new workbook:     %.3f s, peak %ld KiB\n", freshTime, freshPeak);
    std::printf("ratio kept/new:   %.2f (goal 1.5)\n", keptTime / freshTime);
    std::filesystem::remove_all(folder);
    return 0;
}
