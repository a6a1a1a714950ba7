// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/native_io.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <windows.h>

#include <shellapi.h> // needs windows.h first
#else
#include <unistd.h>
#endif

namespace tarnovel::cli {

#ifdef _WIN32

namespace {

std::string narrow(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring widen(const std::string &text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1) {
        return {};
    }
    std::wstring out(static_cast<std::size_t>(size - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

} // namespace

std::vector<std::string> utf8Arguments(int, char **) {
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count),
                                                             &LocalFree);
    std::vector<std::string> arguments;
    for (int i = 0; wide && i < count; ++i) {
        arguments.push_back(narrow(wide.get()[i]));
    }
    return arguments;
}

void useBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool isTerminal(std::FILE *file) {
    return _isatty(_fileno(file)) != 0;
}

std::FILE *openFile(const std::string &utf8Path, const char *mode) {
    return _wfopen(widen(utf8Path).c_str(), widen(mode).c_str());
}

#else

std::vector<std::string> utf8Arguments(int argc, char **argv) {
    return {argv, argv + argc};
}

void useBinaryStandardStreams() {}

bool isTerminal(std::FILE *file) {
    return isatty(fileno(file)) != 0;
}

std::FILE *openFile(const std::string &utf8Path, const char *mode) {
    return std::fopen(utf8Path.c_str(), mode);
}

#endif

} // namespace tarnovel::cli
