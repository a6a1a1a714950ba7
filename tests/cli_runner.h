// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs tarnovel-cli as a user does and collects what comes out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace cli_runner {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Paths are UTF-8 here; Microsoft Windows opens them through UTF-16.
inline std::filesystem::path fsPath(const std::string &utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string readFile(const std::string &path) {
    std::ifstream file(fsPath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A folder of the process's own, since ctest runs the cases of this file
// side by side; it goes when the process ends, with what the cases left.
class ScratchFolder {
  public:
    ScratchFolder() {
#ifdef _WIN32
        const int pid = _getpid();
#else
        const int pid = getpid();
#endif
        m_path = ::testing::TempDir() + "tarnovel_cli_" + std::to_string(pid);
        std::filesystem::create_directories(fsPath(m_path));
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(fsPath(m_path), ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::string &path() const {
        return m_path;
    }

  private:
    std::string m_path;
};

inline std::string scratchPath(const std::string &name) {
    static const ScratchFolder folder;
    return folder.path() + "/" + name;
}

inline std::string scratchFile(const std::string &name, const std::string &content) {
    const std::string path = scratchPath(name);
    std::ofstream(fsPath(path), std::ios::binary) << content;
    return path;
}

// The tarnovel-cli built here, unless TARNOVEL_CLI_UNDER_TEST names another:
// the Microsoft Windows one, run under Wine by a wrapper.
inline std::string cliPath() {
    const char *other = std::getenv("TARNOVEL_CLI_UNDER_TEST");
    return other != nullptr && *other != '\0' ? other : TARNOVEL_CLI;
}

#ifdef _WIN32

inline std::wstring wide(const std::string &utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// Quotes one argument the way the C runtime splits a command line.
inline std::wstring quoted(const std::wstring &arg) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

inline HANDLE inheritable(const std::string &path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Standard input, output and error are files, so that no pipe can fill up.
inline CliRun runCli(const std::vector<std::string> &args, const std::string &input = {}) {
    const std::string inputPath = scratchFile("stdin", input);
    const std::string outPath = scratchPath("stdout");
    const std::string errPath = scratchPath("stderr");
    std::wstring commandLine = quoted(wide(cliPath()));
    for (const auto &arg : args) {
        commandLine += L" " + quoted(wide(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(inputPath, false);
    startup.hStdOutput = inheritable(outPath, true);
    startup.hStdError = inheritable(errPath, true);
    PROCESS_INFORMATION process{};
    CliRun run;
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        run.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(startup.hStdInput);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

#else

inline std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Standard input comes from a file, so that no pipe can fill up and block.
// In a forked child: becomes tarnovel-cli with `args`; never returns.
[[noreturn]] inline void execCli(const std::vector<std::string> &args) {
    const std::string program = cliPath();
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const auto &arg : args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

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
        execCli(args);
    }
    close(out[1]);
    CliRun run;
    run.out = readAll(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = readFile(errPath);
    return run;
}

#endif

} // namespace cli_runner
