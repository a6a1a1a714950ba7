// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/number_text.h"

#include <algorithm>

namespace tarnovel {
namespace {

// The length of the blank that `text` starts with, or 0.
std::size_t leadingBlank(std::string_view text) {
    static constexpr std::string_view kUnicodeBlanks[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    const char c = text.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        return 1;
    }
    // Every Unicode blank starts with one of these lead bytes.
    const auto lead = static_cast<unsigned char>(c);
    if (lead != 0xC2 && lead != 0xE1 && lead != 0xE2 && lead != 0xE3) {
        return 0;
    }
    for (const auto blank : kUnicodeBlanks) {
        if (text.substr(0, blank.size()) == blank) {
            return blank.size();
        }
    }
    return 0;
}

// The same at the end: UTF-8 lets a blank be recognised from its last bytes.
std::size_t trailingBlank(std::string_view text) {
    const char c = text.back();
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        return 1;
    }
    if (static_cast<unsigned char>(c) < 0x80) {
        return 0;
    }
    for (std::size_t length = 2; length <= 3 && length <= text.size(); ++length) {
        const auto tail = text.substr(text.size() - length);
        if (leadingBlank(tail) == length) {
            return length;
        }
    }
    return 0;
}

} // namespace

std::string_view trimBlankEnds(std::string_view text) {
    while (!text.empty()) {
        const std::size_t blank = leadingBlank(text);
        if (blank == 0) {
            break;
        }
        text.remove_prefix(blank);
    }
    while (!text.empty()) {
        const std::size_t blank = trailingBlank(text);
        if (blank == 0) {
            break;
        }
        text.remove_suffix(blank);
    }
    return text;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char &c : lower) {
        c = lowerAscii(c);
    }
    return lower;
}

std::optional<std::string> foldWideForms(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::string folded;
    bool any = false;
    for (std::size_t i = 0; i < text.size();) {
        // U+FF01-U+FF3F are EF BC 81-BF, U+FF40-U+FF5E EF BD 80-9E; 。 is E3 80 82.
        if (i + 2 < text.size() && byte(i) == 0xEF && byte(i + 1) == 0xBC && byte(i + 2) >= 0x81 &&
            byte(i + 2) <= 0xBF) {
            folded += static_cast<char>(byte(i + 2) - 0x81 + 0x21);
        } else if (i + 2 < text.size() && byte(i) == 0xEF && byte(i + 1) == 0xBD && byte(i + 2) >= 0x80 &&
                   byte(i + 2) <= 0x9E) {
            folded += static_cast<char>(byte(i + 2) - 0x80 + 0x60);
        } else if (i + 2 < text.size() && byte(i) == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x82) {
            folded += '.';
        } else {
            folded += text[i++];
            continue;
        }
        any = true;
        i += 3;
    }
    if (!any) {
        return std::nullopt;
    }
    return folded;
}

bool isNumberText(std::string_view text) {
    return readWholeNumber(text).has_value();
}

// One pass: it runs for every address of a long stream.
std::optional<WholeNumberText> readWholeNumber(std::string_view text) {
    WholeNumberText reading;
    bool digits = false;
    for (const char c : text) {
        if (c == '.') {
            if (reading.hasPoint) {
                return std::nullopt;
            }
            reading.hasPoint = true;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        } else if (reading.hasPoint) {
            reading.hasFraction = reading.hasFraction || c != '0';
        } else {
            reading.whole =
                std::min(reading.whole * 10 + static_cast<std::uint64_t>(c - '0'), kWholeNumberCeiling);
        }
        digits = digits || c != '.';
    }
    if (!digits) {
        return std::nullopt;
    }
    return reading;
}

} // namespace tarnovel
