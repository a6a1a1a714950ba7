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

// Short cells one after another in one buffer, a comma after each.
class ScratchCells {
  public:
    ScratchCells(char *buffer, std::array<std::string_view, kColumns.size()> &cells)
        : m_begin(buffer), m_first(buffer), m_end(buffer), m_cells(cells) {}

    void put(std::string_view text) {
        std::memcpy(m_end, text.data(), text.size());
        m_end += text.size();
    }
    void putNumber(std::int64_t value) { m_end = std::to_chars(m_end, m_end + 24, value).ptr; }
    void putTwoDigits(unsigned value) {
        *m_end++ = static_cast<char>('0' + value / 10);
        *m_end++ = static_cast<char>('0' + value % 10);
    }
    void putHex16(unsigned value) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        put("0x");
        for (const unsigned shift : {12U, 8U, 4U, 0U}) {
            *m_end++ = kHex[(value >> shift) & 15U];
        }
    }
    void end(Column column) {
        m_cells[column] = std::string_view(m_first, static_cast<std::size_t>(m_end - m_first));
        *m_end++ = ',';
        m_first = m_end;
    }
    // Every cell written, without the last comma.
    std::string_view joined() const { return {m_begin, static_cast<std::size_t>(m_end - 1 - m_begin)}; }

  private:
    char *m_begin;
    char *m_first;
    char *m_end;
    std::array<std::string_view, kColumns.size()> &m_cells;
};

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
    const auto *failure = failureOf(result);
    // A converted row sets every cell below; only a failed one needs the rest cleared.
    if (failure != nullptr) {
        clear();
    } else {
        m_input.clear();
        m_warning.clear();
        m_error.clear();
        m_cells[kError] = {};
    }
    setInput(input);
    if (failure != nullptr) {
        m_error = failureText(*failure, input, settings);
        m_cells[kError] = m_error;
        return;
    }
    const auto &conversion = std::get<AddressConversion>(result);
    writeLocation(conversion);
    if (conversion.location.warnings.any()) {
        appendWarnings(m_warning, conversion, settings);
    }
    m_cells[kWarning] = m_warning;
}

void RowCells::setInput(std::string_view input) {
    // Plain text is shown as it is, without a copy; it outlives the row.
    const std::string_view shown = trimBlanks(input);
    if (isPlain(shown)) {
        m_cells[kInput] = shown;
    } else {
        appendPrintable(m_input, shown);
        m_cells[kInput] = m_input;
    }
}

// The cells from plc to write_fc are written once, straight into m_scratch
// and in column order with a comma after each, so that a CSV row can take
// them in one piece.
void RowCells::writeLocation(const AddressConversion &conversion) {
    const auto &location = conversion.location;
    ScratchCells out(m_scratch.data(), m_cells);
    out.put(plcName(conversion.plc).view());
    out.end(kPlc);
    out.put(tableText(location.table));
    out.end(kTable);
    if (const auto r5 = reference5(location)) {
        out.put(referenceText(*r5, 5, location.bit));
    }
    out.end(kReference);
    if (const auto r6 = reference6(location)) {
        out.put(referenceText(*r6, 6));
    }
    out.end(kReference6);
    out.putNumber(location.offset);
    out.end(kOffset);
    if (location.offset >= 0) {
        out.putHex16(static_cast<unsigned>(location.offset));
    }
    out.end(kOffsetHex);
    out.putNumber(location.count);
    out.end(kCount);
    if (location.bit) {
        out.putNumber(*location.bit);
    }
    out.end(kBit);
    if (location.half != ByteHalf::None) {
        out.put(location.half == ByteHalf::High ? "high" : "low");
    }
    out.end(kByte);
    const FunctionCodes codes = functionCodes(location.table);
    out.putTwoDigits(codes.read);
    out.end(kReadFc);
    if (codes.write[0] != 0) {
        out.putTwoDigits(codes.write[0]);
        out.put(" ");
        out.putTwoDigits(codes.write[1]);
    }
    out.end(kWriteFc);
    m_middle = out.joined();
}

} // namespace tarnovel::cli
