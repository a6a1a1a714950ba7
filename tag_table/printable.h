// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text from outside made safe to show: control characters and broken UTF-8
// become U+FFFD, so that no output format or terminal is corrupted by what
// came in.
namespace tarnovel::tag_table {

// Printable ASCII only: shown as it is.
bool isPlain(std::string_view text);

void appendPrintable(std::string &out, std::string_view text);

// The columns a terminal gives the UTF-8 text: two for each East Asian wide
// or full-width character (Chinese, Japanese, Korean, full-width forms), one
// for any other character.
std::size_t displayWidth(std::string_view text);
std::string printable(std::string_view text);

// The longest start of `text` of at most `most` bytes that ends between
// characters: a name cut to fit a message keeps its last character whole.
std::string_view utf8Head(std::string_view text, std::size_t most);

} // namespace tarnovel::tag_table
