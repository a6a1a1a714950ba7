// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a 100,000-row sheet (Name, Address VW100+2i, Type, Comment) with
// the XLSX reader, against unzip inflating the same parts to /dev/null,
// alternately in one run; for the writer's workbook (inline strings) and for
// one with shared strings, as Excel saves them. Reports the median times,
// their ratio and the reader's peak memory, and the writer's time.
#include "tag_table/xlsx_reader.h"
#include "tag_table/xlsx_writer.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using tarnovel::tag_table::XlsxCell;

constexpr int kRows = 100000;
constexpr int kRounds = 7;

struct Sample {
    double seconds = 0;
    long peakKilobytes = 0;
};

// Runs the function in a child, so that its time and peak memory are its own.
template <typename Work> Sample inChild(Work work) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        _exit(work());
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    return {elapsed.count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<std::string> rowTexts(int i) {
    return {"Tag " + std::to_string(i), "VW" + std::to_string(100 + 2 * i), i % 3 ? "INT" : "REAL",
            "温度 " + std::to_string(i % 97)};
}

void compare(const std::string &self, const char *title, const std::string &path,
             const std::vector<std::string> &parts) {
    std::vector<double> unzip;
    std::vector<double> reader;
    long peak = 0;
    std::size_t cells = 0;
    for (int round = 0; round < kRounds; ++round) {
        unzip.push_back(inChild([&] {
                            std::vector<const char *> argv{"unzip", "-p", path.c_str()};
                            for (const auto &part : parts)
                                argv.push_back(part.c_str());
                            argv.push_back(nullptr);
                            execvp("unzip", const_cast<char *const *>(argv.data()));
                            return 127;
                        }).seconds);
        const auto sample = inChild([&] {
            execl(self.c_str(), self.c_str(), "--read", path.c_str(), nullptr);
            return 127;
        });
        reader.push_back(sample.seconds);
        peak = std::max(peak, sample.peakKilobytes);
        cells = 4u * (kRows + 1);
    }
    std::printf("%s (%ju bytes, %zu cells)\n", title,
                static_cast<std::uintmax_t>(std::filesystem::file_size(path)), cells);
    std::printf(
        "  unzip -p to /dev/null: %.3f s\n  reader:                %.3f s, peak %ld KiB\n  ratio: %.2f\n",
        median(unzip), median(reader), peak, median(reader) / median(unzip));
}

} // namespace

int readOnly(const char *path) {
    std::size_t count = 0;
    const auto result = tarnovel::tag_table::readXlsxSheet(path, {}, [&](const auto &row) {
        count += row.cells.size();
        return true;
    });
    return result.fault == tarnovel::tag_table::XlsxFault::None && count == 4u * (kRows + 1) ? 0 : 1;
}

int main(int argc, char **argv) {
    // "--read FILE": one read alone, in a process of its own, for its peak memory.
    if (argc == 3 && std::string(argv[1]) == "--read")
        return readOnly(argv[2]);
    const auto folder =
        std::filesystem::temp_directory_path() / ("tarnovel-xlsx-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto inlinePath = (folder / "inline.xlsx").string();
    const auto sharedPath = (folder / "shared.xlsx").string();

    const auto started = std::chrono::steady_clock::now();
    {
        tarnovel::tag_table::XlsxWriter writer(inlinePath, "Tags");
        writer.writeRow(1, {{0, XlsxCell::Kind::String, "Name"},
                            {1, XlsxCell::Kind::String, "Address"},
                            {2, XlsxCell::Kind::String, "Type"},
                            {3, XlsxCell::Kind::String, "Comment"}});
        for (int i = 0; i < kRows; ++i) {
            const auto texts = rowTexts(i);
            std::vector<XlsxCell> cells;
            for (std::size_t k = 0; k < texts.size(); ++k)
                cells.push_back({k, XlsxCell::Kind::String, texts[k]});
            writer.writeRow(static_cast<std::size_t>(i) + 2, cells);
        }
        if (writer.finish().fault != tarnovel::tag_table::XlsxWriteFault::None)
            return 1;
    }
    const std::chrono::duration<double> written = std::chrono::steady_clock::now() - started;
    std::printf("writer: %d rows in %.3f s\n", kRows, written.count());

    // Shared strings, as Excel saves: libxlsxwriter outside constant-memory mode.
    lxw_workbook *workbook = workbook_new(sharedPath.c_str());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Tags");
    const char *heads[] = {"Name", "Address", "Type", "Comment"};
    for (lxw_col_t k = 0; k < 4; ++k)
        worksheet_write_string(sheet, 0, k, heads[k], nullptr);
    for (int i = 0; i < kRows; ++i) {
        const auto texts = rowTexts(i);
        for (lxw_col_t k = 0; k < 4; ++k)
            worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), k, texts[k].c_str(), nullptr);
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        return 1;

    const auto self = std::filesystem::canonical("/proc/self/exe").string();
    compare(self, "inline strings (the writer's)", inlinePath, {"xl/worksheets/sheet1.xml"});
    compare(self, "shared strings (as Excel saves)", sharedPath,
            {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"});
    if (argc == 2 && std::string(argv[1]) == "--keep") {
        std::printf("kept in %s\n", folder.c_str());
        return 0;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
