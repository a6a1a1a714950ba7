// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What differs between Linux and Microsoft Windows at the program's edges:
// arguments, file names and the standard streams are bytes of UTF-8 here.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::cli {

// The arguments as UTF-8. Microsoft Windows hands main them in the ANSI code
// page (GBK on Chinese systems), so they are taken from its UTF-16 line.
std::vector<std::string> utf8Arguments(int argc, char **argv);

// Standard input and output carry bytes: no CRLF is added or taken away.
void useBinaryStandardStreams();

// Whether the stream is a terminal (a console on Microsoft Windows).
bool isTerminal(std::FILE *file);

// Text in a legacy encoding ("gbk" or "gb18030", as Excel on Chinese
// Microsoft Windows saves CSV) as UTF-8; empty when the bytes are not valid
// in it or the encoding is unknown.
std::optional<std::string> legacyToUtf8(std::string_view bytes, const std::string &encoding);

// std::fopen with a UTF-8 file name, on every system.
std::FILE *openFile(const std::string &utf8Path, const char *mode);

} // namespace tarnovel::cli
