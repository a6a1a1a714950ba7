// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The encodings a tag table comes in: UTF-8, or GBK and GB18030 as Excel on
// a Chinese Microsoft Windows saves CSV.
namespace tarnovel::tag_table {

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8Length(std::string_view text);

bool isValidUtf8(std::string_view text);

// Text in a legacy encoding ("gbk" or "gb18030") as UTF-8; empty when the
// bytes are not valid in it or the encoding is unknown.
std::optional<std::string> legacyToUtf8(std::string_view bytes, const std::string &encoding);

// Text of a tag table as UTF-8: "utf-8" as it is, "gbk" or "gb18030"
// decoded; with no encoding given, UTF-8 where it is valid, else GBK. Empty
// when the bytes are not valid in it.
std::optional<std::string> tableTextToUtf8(std::string_view bytes, const std::string &encoding);

} // namespace tarnovel::tag_table
