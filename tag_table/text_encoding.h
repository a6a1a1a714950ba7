// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// An encoding as tableTextToUtf8 takes it, named as people write it: UTF-8, GBK, GB18030.
inline std::string encodingName(std::string_view encoding) {
    return encoding == "gbk" ? "GBK" : encoding == "gb18030" ? "GB18030" : "UTF-8";
}

// How much of a table's start decides its encoding.
inline constexpr std::size_t kEncodingSample = std::size_t{1} << 16;

// The encoding of a table that names none, decided once for the whole file
// from its start: "utf-8" after a UTF-8 byte order mark or where the start
// is valid UTF-8, else "gbk". A cell at a time would not do: a short GBK
// word is often valid UTF-8 by chance (液位 reads as Һλ). `cut`: the start
// is not the whole file, so a sequence split at its end is no fault.
std::string tableEncodingOf(std::string_view start, bool cut);

// Whether the bytes are valid in "utf-8", "gbk" or "gb18030"; the legacy
// ones by the shape of their byte sequences, which is quick.
bool fitsEncoding(std::string_view bytes, std::string_view encoding);

// Whether every byte is ASCII; eight at a time, as the stream asks it of every cell.
inline bool isAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080U) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Whether a cell of a table in `encoding` must be decoded to be UTF-8.
inline bool needsDecoding(std::string_view cell, std::string_view encoding) {
    return !isAscii(cell) && (encoding != "utf-8" || !isValidUtf8(cell));
}

// Text as UTF-8: "utf-8" as it is, "gbk" or "gb18030" decoded; with no
// encoding given, UTF-8 where it is valid, else GBK. Empty when the bytes
// are not valid in it.
std::optional<std::string> tableTextToUtf8(std::string_view bytes, const std::string &encoding);

// A cell of a table in `encoding` as UTF-8; one not valid in it, in a row
// that contradicts the table's encoding and is warned of, as UTF-8 where it
// is valid, else GBK. Empty when nothing decodes it.
std::optional<std::string> cellToUtf8(std::string_view cell, const std::string &encoding);

} // namespace tarnovel::tag_table
