// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/native_io.h"

#include "tag_table/text_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>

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

// Broken UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// A line longer than this goes to a console before its end has come, so
// that a huge record needs no more memory there than elsewhere.
constexpr std::size_t kLongestHeld = 1 << 16;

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

// A console, not merely a character device: NUL is one of those too.
bool isTerminal(std::FILE *file) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &mode) != 0;
}

StreamWriter::StreamWriter(std::FILE *file) : m_file(file) {
    if (isTerminal(file)) {
        m_console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    }
}

bool StreamWriter::write(std::string_view bytes) {
    if (m_console == nullptr) {
        return std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
    }
    // Whole lines, so that each is decoded as one and no character is split.
    m_held.append(bytes);
    const auto end = m_held.rfind('\n');
    // Undecided, the encoding waits for as much of the start as decides a table's.
    const bool deciding = m_encoding.empty() && m_held.size() < tag_table::kEncodingSample;
    if ((end == std::string::npos || deciding) && m_held.size() < kLongestHeld) {
        return true;
    }
    const std::size_t lines = end == std::string::npos ? m_held.size() : end + 1;
    const bool written = writeConsole(std::string_view(m_held).substr(0, lines));
    m_held.erase(0, lines);
    return written;
}

bool StreamWriter::flush() {
    if (m_console == nullptr) {
        return std::fflush(m_file) == 0;
    }
    const bool written = writeConsole(m_held);
    m_held.clear();
    return written;
}

bool StreamWriter::writeConsole(std::string_view bytes) {
    std::fflush(m_file); // what the C runtime still holds goes first
    if (m_encoding.empty()) {
        m_encoding = tag_table::tableEncodingOf(bytes, true);
    }
    std::wstring text;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        const std::string_view line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        bytes.remove_prefix(line.size());
        // A table is in one encoding, however short a word that is valid
        // UTF-8 by chance; a line that contradicts it is warned of in its row.
        const auto utf8 = tag_table::cellToUtf8(line, m_encoding);
        text += widen(utf8 ? std::string_view(*utf8) : line);
    }
    for (std::size_t done = 0; done < text.size();) {
        DWORD size = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
        if (size > 1 && IS_HIGH_SURROGATE(text[done + size - 1])) {
            --size; // the pair goes out whole
        }
        DWORD written = 0;
        if (!WriteConsoleW(static_cast<HANDLE>(m_console), text.data() + done, size, &written, nullptr) ||
            written == 0) {
            errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

#else

std::vector<std::string> utf8Arguments(int argc, char **argv) {
    return {argv, argv + argc};
}

void useBinaryStandardStreams() {}

bool isTerminal(std::FILE *file) {
    return isatty(fileno(file)) != 0;
}

StreamWriter::StreamWriter(std::FILE *file) : m_file(file) {}

bool StreamWriter::write(std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
}

bool StreamWriter::flush() {
    return std::fflush(m_file) == 0;
}

#endif

int printTo(std::FILE *stream, const char *format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    StreamWriter writer(stream);
    return size >= 0 && writer.write(text) && writer.flush() ? size : -1;
}

} // namespace tarnovel::cli
