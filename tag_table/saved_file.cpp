// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/saved_file.h"

#include <cerrno>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarnovel::tag_table {

// Saves output so that a regular target changes only once every byte is written. The SavedFile
// constructor opens either a temporary file beside the target or, for a device or pipe, the target
// itself. Bytes then arrive through write() or the raw stream, and the first error is kept in
// m_writeError. commit() closes the stream and renames only if nothing failed; without a
// successful commit the destructor deletes the temporary file.
std::filesystem::path pathFromUtf8(std::string_view utf8Path) {
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
}

std::FILE *openFile(const std::string &utf8Path, const char *mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(pathFromUtf8(utf8Path).c_str(), wideMode.c_str());
#else
    return std::fopen(utf8Path.c_str(), mode);
#endif
}

namespace {

std::FILE *openPath(const std::filesystem::path &path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

// Replaces `target` by `from`, an existing file included.
int replaceFile(const std::filesystem::path &from, const std::filesystem::path &target) {
#ifdef _WIN32
    // Windows error codes are not errno values, so they are mapped here: access denied becomes
    // EACCES, anything else EIO.
    if (MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        return GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    return 0;
#else
    std::error_code error;
    std::filesystem::rename(from, target, error);
    return error.value();
#endif
}

} // namespace

SavedFile::SavedFile(const std::string &utf8Target) : m_target(pathFromUtf8(utf8Target)) {
    std::error_code error;
    const auto status = std::filesystem::status(m_target, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // A device, a pipe or a terminal is written as it is: it cannot be replaced.
        errno = 0;
        m_file = openPath(m_target);
        // The cleared errno keeps an older error from being reported; EIO fills in when fopen sets
        // none, as 0 means opened.
        m_openError = m_file == nullptr ? (errno != 0 ? errno : EIO) : 0;
        m_direct = true;
        return;
    }
    // A link is followed, so that the file it names is replaced, not the link.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(m_target, error))) {
        m_target = std::filesystem::canonical(m_target, error);
    }
    // A name of its own beside the target, so that the rename stays on one file system.
    std::random_device random;
    // Each try draws a new number: tags.csv with 123 gives tags.csv.~123.tmp. A later success
    // resets m_openError to 0.
    for (int attempt = 0; attempt < 8 && m_file == nullptr; ++attempt) {
        const auto suffix = std::to_string(random()) + ".tmp";
        m_temporary = m_target;
        m_temporary += pathFromUtf8(".~" + suffix);
        std::error_code ignored;
        if (std::filesystem::exists(m_temporary, ignored)) {
            continue;
        }
        errno = 0;
        m_file = openPath(m_temporary);
        m_openError = m_file == nullptr ? (errno != 0 ? errno : EIO) : 0;
    }
}

SavedFile::~SavedFile() {
    closeFile();
    // In direct mode m_temporary was never set, and the target is not ours to delete.
    if (!m_committed && !m_direct && m_openError == 0) {
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
    }
}

void SavedFile::closeFile() {
    if (m_file != nullptr) {
        // Closing flushes buffered bytes, so a full disk may show only here.
        if (std::fclose(m_file) != 0 && m_writeError == 0) {
            m_writeError = errno != 0 ? errno : EIO;
        }
        m_file = nullptr;
    }
}

bool SavedFile::write(std::string_view bytes) {
    if (m_file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
        m_writeError = m_writeError != 0 ? m_writeError : (errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool SavedFile::flush() {
    if (m_file != nullptr && std::fflush(m_file) != 0) {
        m_writeError = m_writeError != 0 ? m_writeError : (errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

int SavedFile::commit() {
    // Catches failures of code that wrote through file() and bypassed write(). It must come before
    // closeFile(), which ends the stream and its error flag.
    if (m_file != nullptr && std::ferror(m_file) != 0 && m_writeError == 0) {
        m_writeError = EIO;
    }
    closeFile();
    if (m_openError != 0 || m_writeError != 0) {
        return m_openError != 0 ? m_openError : m_writeError;
    }
    if (m_direct) {
        m_committed = true;
        return 0;
    }
    // Reached only with the stream closed and no error recorded, so a partial file never replaces
    // the target.
    const int error = replaceFile(m_temporary, m_target);
    m_committed = error == 0;
    return error;
}

bool sameFile(const std::string &utf8First, const std::string &utf8Second) {
    std::error_code error;
    // Compares the files themselves, not the spelling, so a link matches its target; a path that
    // cannot be examined gives false.
    return std::filesystem::equivalent(pathFromUtf8(utf8First), pathFromUtf8(utf8Second), error) && !error;
}

} // namespace tarnovel::tag_table
