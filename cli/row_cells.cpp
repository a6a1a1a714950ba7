// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/row_cells.h"

#include "cli/texts.h"
#include "conversion/number_rules.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tarnovel::cli {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The eleven empty cells from plc to write_fc.
constexpr std::string_view kEmptyMiddle = ",,,,,,,,,,";

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8Length(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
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

// The input as printable UTF-8: control characters and broken sequences
// become U+FFFD, so that no output format is corrupted by what came in.
bool isPlain(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

void appendPrintable(std::string &out, std::string_view text) {
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        if (c >= 0x20 && c < 0x7F) {
            out += text.front();
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = c >= 0x80 ? utf8Length(text) : 0;
        if (length == 0) {
            out += kReplacement;
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
}

} // namespace

void RowCells::clear() {
    m_cells.fill({});
    m_middle = kEmptyMiddle;
    m_input.clear();
    m_warning.clear();
    m_error.clear();
}

void RowCells::fillError(std::string_view input, std::string_view error) {
    clear();
    appendPrintable(m_input, trimBlanks(input));
    m_error = error;
    m_cells[kInput] = m_input;
    m_cells[kError] = m_error;
}

void RowCells::setError(std::string_view error) {
    m_error = error;
    m_cells[kError] = m_error;
}

void RowCells::fill(std::string_view input, const Result<AddressConversion> &result,
                    const ModbusSettings &settings) {
    // A converted row sets every cell below; only a failed one needs the rest cleared.
    const auto *failure = failureOf(result);
    if (failure != nullptr) {
        clear();
    } else {
        m_input.clear();
        m_warning.clear();
        m_error.clear();
        m_cells[kWarning] = {};
        m_cells[kError] = {};
    }
    // Plain text is shown as it is, without a copy; it outlives the row.
    const std::string_view shown = trimBlanks(input);
    if (isPlain(shown)) {
        m_cells[kInput] = shown;
    } else {
        appendPrintable(m_input, shown);
        m_cells[kInput] = m_input;
    }
    if (failure != nullptr) {
        m_error = failureText(*failure, input, settings);
        m_cells[kError] = m_error;
        return;
    }
    const auto &conversion = std::get<AddressConversion>(result);
    const auto &location = conversion.location;

    // The cells from plc to write_fc are written once, straight into
    // m_scratch and in column order with a comma after each, so that a CSV
    // row can take them in one piece.
    char *p = m_scratch.data();
    char *first = p;
    const auto endCell = [&](Column column) {
        m_cells[column] = std::string_view(first, static_cast<std::size_t>(p - first));
        *p++ = ',';
        first = p;
    };
    const auto put = [&p](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    // References fit their width: 5 digits up to 49999, 6 up to 465536.
    // Two digits at a time, from the end.
    const auto putPadded = [&p](std::uint32_t value, int width) {
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536"
            "37383940414243444546474849505152535455565758596061626364656667686970717273"
            "7475767778798081828384858687888990919293949596979899";
        int i = width;
        for (; i >= 2; i -= 2) {
            const std::uint32_t pair = value % 100;
            value /= 100;
            p[i - 1] = kPairs[2 * pair + 1];
            p[i - 2] = kPairs[2 * pair];
        }
        if (i == 1) {
            p[0] = static_cast<char>('0' + value % 10);
        }
        p += width;
    };
    const auto putTwoDigits = [&p](unsigned value) {
        *p++ = static_cast<char>('0' + value / 10);
        *p++ = static_cast<char>('0' + value % 10);
    };

    put(plcName(conversion.plc).view());
    endCell(kPlc);
    put(tableText(location.table));
    endCell(kTable);
    if (const auto r5 = reference5(location)) {
        putPadded(*r5, 5);
        if (location.bit) {
            *p++ = '.';
            putTwoDigits(*location.bit);
        }
    }
    endCell(kReference);
    if (const auto r6 = reference6(location)) {
        putPadded(*r6, 6);
    }
    endCell(kReference6);
    if (location.offset >= 0 && location.offset <= kLastProtocolAddress) {
        const auto offset = static_cast<std::uint32_t>(location.offset);
        putPadded(offset, offset < 10 ? 1 : offset < 100 ? 2 : offset < 1000 ? 3 : offset < 10000 ? 4 : 5);
    } else {
        p = std::to_chars(p, p + 24, location.offset).ptr;
    }
    endCell(kOffset);
    if (location.offset >= 0) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto offset = static_cast<unsigned>(location.offset);
        put("0x");
        for (const unsigned shift : {12U, 8U, 4U, 0U}) {
            *p++ = kHex[(offset >> shift) & 15U];
        }
    }
    endCell(kOffsetHex);
    *p++ = static_cast<char>('0' + location.count);
    endCell(kCount);
    if (location.bit) {
        p = std::to_chars(p, p + 4, static_cast<unsigned>(*location.bit)).ptr;
    }
    endCell(kBit);
    if (location.half != ByteHalf::None) {
        put(location.half == ByteHalf::High ? "high" : "low");
    }
    endCell(kByte);
    const FunctionCodes codes = functionCodes(location.table);
    putTwoDigits(codes.read);
    endCell(kReadFc);
    if (codes.write[0] != 0) {
        putTwoDigits(codes.write[0]);
        *p++ = ' ';
        putTwoDigits(codes.write[1]);
    }
    endCell(kWriteFc);
    m_middle = std::string_view(m_scratch.data(), static_cast<std::size_t>(p - 1 - m_scratch.data()));
    if (location.warnings.any()) {
        appendWarnings(m_warning, conversion, settings);
    }
    m_cells[kWarning] = m_warning;
}

} // namespace tarnovel::cli
