// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What differs between Linux and Microsoft Windows at the program's edges:
// arguments, file names and the standard streams are bytes of UTF-8 here.
#include "tag_table/output_buffer.h"
#include "tag_table/text_encoding.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

using tag_table::tableTextToUtf8;

// The arguments as UTF-8. Microsoft Windows hands main them in the ANSI code
// page (GBK on Chinese systems), so they are taken from its UTF-16 line.
std::vector<std::string> utf8Arguments(int argc, char **argv);

// Standard input and output carry bytes: no CRLF is added or taken away.
void useBinaryStandardStreams();

// Whether the stream is a terminal (a console on Microsoft Windows).
bool isTerminal(std::FILE *file);

// The bytes a stream is given, on their way out. They go as they are, except
// to a Microsoft Windows console, which would show them in its code page (936
// on Chinese systems): there each line is decoded in the table's encoding,
// given or decided once from the start as a table's is, and written as UTF-16.
class StreamWriter : public tag_table::ByteTarget {
  public:
    explicit StreamWriter(std::FILE *file);
    StreamWriter(const StreamWriter &) = delete;
    StreamWriter &operator=(const StreamWriter &) = delete;

    // The encoding of the bytes that follow, as tableTextToUtf8 takes it.
    void setEncoding(std::string encoding) { m_encoding = std::move(encoding); }
    // False when the write failed, with errno set.
    bool write(std::string_view bytes) override;
    bool flush() override;

  private:
    bool writeConsole(std::string_view bytes);

    std::FILE *m_file;
    void *m_console = nullptr; // the console's handle, when the stream is one
    std::string m_encoding;
    std::string m_held; // the start of a line not yet ended, for a console
};

// std::fprintf through a StreamWriter, so that a console shows the UTF-8 of
// a message as it is meant.
int printTo(std::FILE *stream, const char *format, ...) __attribute__((format(gnu_printf, 2, 3)));

} // namespace tarnovel::cli
