// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs tarnovel-cli as a user does and collects what comes out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cli_runner {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Per process, since ctest runs the cases of this file side by side.
inline std::string scratchPath(const std::string &name) {
    return ::testing::TempDir() + "tarnovel_cli_" + std::to_string(getpid()) + "_" + name;
}

inline std::string scratchFile(const std::string &name, const std::string &content) {
    const std::string path = scratchPath(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Standard input comes from a file, so that no pipe can fill up and block.
inline CliRun runCli(const std::vector<std::string> &args, const std::string &input = {}) {
    const std::string inputPath = scratchFile("stdin", input);
    const std::string errPath = scratchPath("stderr");
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(open(inputPath.c_str(), O_RDONLY), STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        close(out[0]);
        std::vector<char *> argv{const_cast<char *>(TARNOVEL_CLI)};
        for (const auto &arg : args) {
            argv.push_back(const_cast<char *>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(TARNOVEL_CLI, argv.data());
        _exit(127);
    }
    close(out[1]);
    CliRun run;
    run.out = readAll(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream errFile(errPath, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(errFile), {});
    return run;
}

} // namespace cli_runner
