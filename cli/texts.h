// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tag_table/english_wording.h"
#include "tag_table/table_columns.h"

#include <string>
#include <string_view>

// The command line's own English messages.
namespace tarnovel::cli {

using tag_table::EnglishWording;
using tag_table::tooLongText;
using tag_table::unknownTypeText;

// Why a tag table's header cannot be used, as one line without the program's name.
std::string tableFaultText(const tag_table::HeaderFault &fault);

// What a person typing addresses at a terminal is told; `help` is the help
// command that says more.
std::string typingHintText(std::string_view help);

// What standard input in UTF-16 gets.
inline constexpr const char *kUtf16InputText =
    "the input is UTF-16 (it starts with a UTF-16 byte order mark); save it as UTF-8";

} // namespace tarnovel::cli
