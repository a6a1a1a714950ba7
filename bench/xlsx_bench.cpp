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
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using tarnovel::tag_table::XlsxCell;

constexpr int kRows = 100000;
constexpr int kRounds = 7;

// Runs a program with its output on /dev/null, or in a file.
double run(const std::vector<std::string> &arguments, const std::string &output = "/dev/null") {
    std::vector<char *> argv;
    for (const auto &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto started = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::exit(1);
    int status = 0;
    waitpid(child, &status, 0);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && arguments[0] != "unzip"))
        std::exit(1);
    return elapsed.count();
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
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> arguments{"unzip", "-p", path};
        arguments.insert(arguments.end(), parts.begin(), parts.end());
        unzip.push_back(run(arguments));
        const auto peakFile = path + ".peak";
        reader.push_back(run({self, "--read", path}, peakFile));
        std::FILE *file = std::fopen(peakFile.c_str(), "r");
        long kilobytes = 0;
        if (!file || std::fscanf(file, "%ld", &kilobytes) != 1)
            std::exit(1);
        std::fclose(file);
        peak = std::max(peak, kilobytes);
    }
    std::printf("%s (%ju bytes, %zu cells)\n", title,
                static_cast<std::uintmax_t>(std::filesystem::file_size(path)), 4u * (kRows + 1));
    std::printf(
        "  unzip -p to /dev/null: %.3f s\n  reader:                %.3f s, peak %ld KiB\n  ratio: %.2f\n",
        median(unzip), median(reader), peak, median(reader) / median(unzip));
}

// Reads the sheet and prints its peak memory in KiB (VmHWM: the rusage of a
// spawned process would count the spawning one's); fails unless every cell came.
int readOnly(const char *path) {
    std::size_t count = 0;
    const auto result = tarnovel::tag_table::readXlsxSheet(path, {}, [&](const auto &row) {
        count += row.cells.size();
        return true;
    });
    std::FILE *status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::string_view(line).starts_with("VmHWM:"))
            std::printf("%ld\n", std::strtol(line + 6, nullptr, 10));
    if (status)
        std::fclose(status);
    return result.fault == tarnovel::tag_table::XlsxFault::None && count == 4u * (kRows + 1) ? 0 : 1;
}

} // namespace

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
