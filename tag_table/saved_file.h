// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tag_table/output_buffer.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarnovel::tag_table {

// A path from UTF-8, as file names travel through the program on every system.
std::filesystem::path pathFromUtf8(std::string_view utf8Path);

// std::fopen with a UTF-8 file name, on every system.
std::FILE *openFile(const std::string &utf8Path, const char *mode);

// A file that is written whole or not at all: the bytes go to a temporary
// file beside the target, which takes the target's place only on commit(),
// so a full disk or a failed write leaves an old file as it was. A target
// that exists and is no regular file (a device, a pipe) is written directly.
class SavedFile final : public ByteTarget {
  public:
    explicit SavedFile(const std::string &utf8Target);
    SavedFile(const SavedFile &) = delete;
    SavedFile &operator=(const SavedFile &) = delete;
    // Removes the temporary file unless it was committed.
    ~SavedFile() override;

    // 0, or the system's error number when the temporary file could not be made.
    int openError() const { return m_openError; }
    // The temporary file, open for writing, for a writer of FILE streams.
    std::FILE *file() const { return m_file; }
    void closeFile();

    bool write(std::string_view bytes) override;
    bool flush() override;
    // Closes the temporary file and puts it in the target's place. 0, or the
    // system's error number of the failed close or rename.
    int commit();

  private:
    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::FILE *m_file = nullptr;
    int m_openError = 0;
    int m_writeError = 0; // the first failed write's, reported again by commit()
    bool m_committed = false;
    bool m_direct = false; // the target itself is written: it is no regular file
};

// Whether two paths name the same existing file, as an output that would
// overwrite its own input does.
bool sameFile(const std::string &utf8First, const std::string &utf8Second);

} // namespace tarnovel::tag_table
