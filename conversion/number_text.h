// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Blanks and plain decimal numbers, as every face reads them.
namespace tarnovel {

// trimBlanks for a text that starts or ends with a byte that may be blank.
std::string_view trimBlankEnds(std::string_view text);

// The text without the blanks around it: ASCII white space and the Unicode
// spaces a paste brings along (no-break, ideographic and the like), in UTF-8.
// Inline where neither end can be blank, as in most texts: a long stream
// trims every address three or four times.
inline std::string_view trimBlanks(std::string_view text) {
    const auto plain = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x80; };
    if (text.empty() || (plain(text.front()) && plain(text.back()))) {
        return text;
    }
    return trimBlankEnds(text);
}

// The text with the full-width forms of ASCII (U+FF01 to U+FF5E), as a
// Chinese input method types them, and the ideographic full stop 。 made
// ASCII: "ＶＷ１００" is VW100, "V100。0" V100.0, "40051：8" 40051:8. Empty
// when the text holds none of them.
std::optional<std::string> foldWideForms(std::string_view text);

// The one case-fold of the program: ASCII letters only, as addresses,
// type names, options and header names are compared.
inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lowerAscii(std::string_view text);

// `text` equals `lowerCase` with ASCII letters in any case: "VW" and "vw".
// Inline: the stream compares every address's letters with each area's.
inline bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
    if (text.size() != lowerCase.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lowerAscii(text[i]) != lowerCase[i]) {
            return false;
        }
    }
    return true;
}

// ASCII digits with at most one "." and at least one digit.
bool isNumberText(std::string_view text);

// A number text read once as a whole number: the digits before the point,
// and whether any digit after it is not zero. Values past 2^53 are held at
// 2^53, so callers compare with their own, smaller limits. Empty when the
// text is not a number.
struct WholeNumberText {
    std::uint64_t whole = 0;
    bool hasPoint = false;
    bool hasFraction = false; // a digit after the point that is not 0
};
inline constexpr std::uint64_t kWholeNumberCeiling = std::uint64_t{1} << 53;
std::optional<WholeNumberText> readWholeNumber(std::string_view text);

// An address's number: decimal digits, at least one, without a point, held
// at 2^32 once past 32 bits so that a caller can tell a number too large.
// Inline: a long stream reads two or three an address, and GCC returns an
// optional from a call through the stack, its flag stored as a byte and
// loaded back in a word, a stall on every call.
inline std::optional<std::uint64_t> readAddressNumber(std::string_view digits) {
    constexpr std::uint64_t kCeiling = std::uint64_t{1} << 32;
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = std::min(value * 10 + static_cast<std::uint64_t>(c - '0'), kCeiling);
    }
    return value;
}

} // namespace tarnovel
