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
#include <iconv.h>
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

std::optional<std::string> legacyToUtf8(std::string_view bytes, const std::string &encoding) {
    const UINT codePage = encoding == "gbk" ? 936 : encoding == "gb18030" ? 54936 : 0;
    if (codePage == 0) {
        return std::nullopt;
    }
    if (bytes.empty()) {
        return std::string();
    }
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        wide.data(), size);
    return narrow(wide.c_str());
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

std::optional<std::string> legacyToUtf8(std::string_view bytes, const std::string &encoding) {
    if (encoding != "gbk" && encoding != "gb18030") {
        return std::nullopt;
    }
    const iconv_t converter = iconv_open("UTF-8", encoding == "gbk" ? "GBK" : "GB18030");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string in(bytes);
    std::string out(4 * bytes.size() + 4, '\0');
    char *from = in.data();
    char *to = out.data();
    std::size_t fromLeft = in.size();
    std::size_t toLeft = out.size();
    const std::size_t done = iconv(converter, &from, &fromLeft, &to, &toLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1) || fromLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - toLeft);
    return out;
}

std::FILE *openFile(const std::string &utf8Path, const char *mode) {
    return std::fopen(utf8Path.c_str(), mode);
}

#endif

} // namespace tarnovel::cli
