// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace tarnovel::tag_table {

// Decides whether a table's bytes are UTF-8 or GBK, checks bytes against an encoding and turns
// legacy text into UTF-8. The UTF-8 side rests on utf8Length, which measures one multi-byte
// sequence and gives 0 for ASCII, so its callers step over ASCII bytes themselves and must not
// pass it empty text. tableTextToUtf8 either checks UTF-8 or hands the bytes to legacyToUtf8,
// which has one body for Windows and one for iconv. cellToUtf8 tries the table's encoding first
// and then lets the cell's own bytes decide. No state is kept between calls.
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The range of the second byte, narrowed below for four leads: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates and F4 code points past U+10FFFF. E0 80 80 fails this way, as
    // 80 is below A0.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool isValidUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = static_cast<unsigned char>(text.front()) < 0x80 ? 1 : utf8Length(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

#ifdef _WIN32

std::optional<std::string> legacyToUtf8(std::string_view bytes, const std::string &encoding) {
    // An unknown name leaves 0, which Windows would take as the system's own code page, so it has
    // to be turned away before any conversion.
    const UINT codePage = encoding == "gbk" ? 936 : encoding == "gb18030" ? 54936 : 0;
    if (codePage == 0) {
        return std::nullopt;
    }
    // MultiByteToWideChar fails on a length of 0, so without this an empty cell would count as
    // invalid.
    if (bytes.empty()) {
        return std::string();
    }
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                         static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                        wide.data(), size);
    const int utf8Size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(utf8Size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), utf8Size, nullptr, nullptr);
    return out;
}

#else

std::optional<std::string> legacyToUtf8(std::string_view bytes, const std::string &encoding) {
    if (encoding != "gbk" && encoding != "gb18030") {
        return std::nullopt;
    }
    const iconv_t converter = iconv_open("UTF-8", encoding == "gbk" ? "GBK" : "GB18030");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string in(bytes);
    // A two-byte GBK character takes at most three bytes in UTF-8, so four for each input byte
    // leave room to convert everything in one call.
    std::string out(4 * bytes.size() + 4, '\0');
    char *from = in.data();
    char *to = out.data();
    std::size_t fromLeft = in.size();
    std::size_t toLeft = out.size();
    const std::size_t done = iconv(converter, &from, &fromLeft, &to, &toLeft);
    iconv_close(converter);
    // iconv gives -1 for an invalid sequence and also for one cut off at the end, so half a
    // character makes the whole text fail.
    if (done == static_cast<std::size_t>(-1) || fromLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - toLeft);
    return out;
}

#endif

namespace {

// Whether the bytes are the start of a UTF-8 sequence that a cut ended early.
bool cutSequence(std::string_view rest) {
    // No UTF-8 sequence is longer than four bytes, so with four at hand the fault is in the bytes
    // and not in the cut.
    if (rest.size() >= 4) {
        return false;
    }
    // Padded with the lowest continuation byte that each lead allows.
    std::string padded(rest);
    const auto lead = static_cast<unsigned char>(padded.front());
    const char low = lead == 0xE0 ? '\xA0' : lead == 0xF0 ? '\x90' : '\x80';
    padded.resize(4, '\x80');
    if (rest.size() == 1) {
        padded[1] = low;
    }
    // The padding completes a sequence that was merely cut: E6 B6 becomes E6 B6 80 80, whose
    // length of 3 exceeds the 2 bytes at hand. C4 41 stays invalid and gives 0.
    return utf8Length(padded) > rest.size();
}

} // namespace

std::string tableEncodingOf(std::string_view start, bool cut) {
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
        return "utf-8";
    }
    // The next line may itself split a sequence at the sample's end, so a longer start counts as
    // cut whatever the caller said.
    cut = cut || start.size() > kEncodingSample;
    start = start.substr(0, kEncodingSample);
    while (!start.empty()) {
        const std::size_t length = static_cast<unsigned char>(start.front()) < 0x80 ? 1 : utf8Length(start);
        if (length == 0) {
            return cut && cutSequence(start) ? "utf-8" : "gbk";
        }
        start.remove_prefix(length);
    }
    return "utf-8";
}

bool fitsEncoding(std::string_view bytes, std::string_view encoding) {
    if (encoding == "utf-8") {
        return isValidUtf8(bytes);
    }
    const bool fourByte = encoding == "gb18030";
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
        } else if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size()) {
            // 80 and FF do not lead a character in either encoding, and a lead as the last byte
            // lacks its second.
            return false;
        } else if (byte(i + 1) >= 0x40 && byte(i + 1) <= 0xFE && byte(i + 1) != 0x7F) {
            i += 2;
        } else if (fourByte && i + 3 < bytes.size() && byte(i + 1) >= 0x30 && byte(i + 1) <= 0x39 &&
                   byte(i + 2) >= 0x81 && byte(i + 2) <= 0xFE && byte(i + 3) >= 0x30 && byte(i + 3) <= 0x39) {
            // A digit from 30 to 39 as second byte lies below the two-byte range, so the two forms
            // cannot be confused.
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::optional<std::string> tableTextToUtf8(std::string_view bytes, const std::string &encoding) {
    if (encoding == "utf-8" || (encoding.empty() && isValidUtf8(bytes))) {
        return isValidUtf8(bytes) ? std::optional<std::string>(bytes) : std::nullopt;
    }
    return legacyToUtf8(bytes, encoding.empty() ? "gbk" : encoding);
}

std::optional<std::string> cellToUtf8(std::string_view cell, const std::string &encoding) {
    if (auto text = tableTextToUtf8(cell, encoding)) {
        return text;
    }
    return tableTextToUtf8(cell, "");
}

} // namespace tarnovel::tag_table
