// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/row_cells.h"

#include "tag_table/printable.h"

#include "conversion/number_rules.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tarnovel::tag_table {
namespace {

// The eleven empty cells from plc to write_fc.
constexpr std::string_view kEmptyMiddle = ",,,,,,,,,,";

// Short cells one after another in one buffer, a comma after each.
class ScratchCells {
  public:
    ScratchCells(char *buffer, std::array<std::string_view, kColumns.size()> &cells)
        : m_begin(buffer), m_first(buffer), m_end(buffer), m_cells(cells) {}

    void put(std::string_view text) {
        std::memcpy(m_end, text.data(), text.size());
        m_end += text.size();
    }
    void put(char c) { *m_end++ = c; }
    void putPlcName(const PlcAddress &address, CpuFamily family) {
        m_end = tarnovel::putPlcName(m_end, address, family);
    }
    void putReferenceName(std::uint32_t number, int width, std::optional<std::uint8_t> bit) {
        m_end = tarnovel::putReferenceName(m_end, number, width, bit);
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

std::string_view tableText(ModbusTable table) {
    switch (table) {
    case ModbusTable::Coil:
        return "coil";
    case ModbusTable::DiscreteInput:
        return "discrete input";
    case ModbusTable::InputRegister:
        return "input register";
    case ModbusTable::HoldingRegister:
        return "holding register";
    }
    return "";
}

void RowCells::clear() {
    m_cells.fill({});
    std::copy(kEmptyMiddle.begin(), kEmptyMiddle.end(), m_scratch.begin());
    m_middle = std::string_view(m_scratch.data(), kEmptyMiddle.size());
    m_input.clear();
    m_error.clear();
}

void RowCells::fillError(std::string_view input, std::string_view error) {
    clear();
    setInput(input);
    m_error = error;
    m_cells[kError] = m_error;
}

void RowCells::setError(std::string_view error) {
    m_error = error;
    m_cells[kError] = m_error;
}

void RowCells::addWarning(std::string_view warning) {
    if (m_cells[kWarning].data() != m_warning.data()) {
        m_warning.assign(m_cells[kWarning]);
    }
    if (!m_warning.empty()) {
        m_warning += "; ";
    }
    m_warning += warning;
    m_cells[kWarning] = m_warning;
}

void RowCells::fillWarning(std::string_view warning) {
    clear();
    setInput({});
    m_warning = warning;
    m_cells[kWarning] = m_warning;
}

void RowCells::fill(std::string_view input, const Result<AddressConversion> &result,
                    const ModbusSettings &settings) {
    const auto *failure = failureOf(result);
    // A converted row sets every cell below; only a failed one needs the rest cleared.
    if (failure != nullptr) {
        clear();
    } else {
        m_input.clear();
        m_error.clear();
        m_cells[kError] = {};
    }
    setInput(input);
    if (failure != nullptr) {
        m_error = m_wording->failure(*failure, input, settings);
        m_cells[kError] = m_error;
        return;
    }
    const auto &conversion = std::get<AddressConversion>(result);
    writeLocation(conversion, settings.family);
    m_cells[kWarning] =
        conversion.location.warnings.any() ? warningText(conversion, settings) : std::string_view();
}

// A warning's text depends only on the warnings, the kind of area and the
// settings, so each is made once: a long stream repeats a few of them.
std::string_view RowCells::warningText(const AddressConversion &conversion, const ModbusSettings &settings) {
    if (settings.start != m_warningSettings.start || settings.family != m_warningSettings.family) {
        m_warningTexts = {};
        m_warningSettings = settings;
    }
    const PlcArea area = conversion.plc.area;
    const std::size_t kind = area == PlcArea::I || area == PlcArea::IB   ? 0
                             : area == PlcArea::Q || area == PlcArea::QB ? 1
                             : area == PlcArea::AIW                      ? 2
                                                                         : 3;
    auto &text = m_warningTexts[kind * (1U << kWarningCount) + conversion.location.warnings.to_ulong()];
    if (!text) {
        text.emplace();
        m_wording->appendWarnings(*text, conversion, settings);
    }
    return *text;
}

void RowCells::setInput(std::string_view input) {
    // Plain text is shown as it is, without a copy; it outlives the row.
    const std::string_view shown = trimBlanks(input);
    if (m_keepInputBytes || isPlain(shown)) {
        m_cells[kInput] = shown;
    } else {
        appendPrintable(m_input, shown);
        m_cells[kInput] = m_input;
    }
}

// The cells from plc to write_fc are written once, straight into m_scratch
// and in column order with a comma after each, so that a CSV row can take
// them in one piece.
void RowCells::writeLocation(const AddressConversion &conversion, CpuFamily family) {
    const auto &location = conversion.location;
    ScratchCells out(m_scratch.data(), m_cells);
    out.putPlcName(conversion.plc, family);
    out.end(kPlc);
    out.put(tableText(location.table));
    out.end(kTable);
    const auto r5 = reference5(location);
    if (r5) {
        out.putReferenceName(*r5, 5, location.bit);
    }
    out.end(kReference);
    if (r5) {
        // Below x9999 the 6-digit reference is the 5-digit one with a 0 after
        // its table digit; a V bit keeps its bit, as the look-up shows it.
        // Copied a byte at a time, as its bytes went in just now.
        const std::string_view five = m_cells[kReference];
        out.put(five[0]);
        out.put('0');
        for (const char c : five.substr(1)) {
            out.put(c);
        }
    } else if (const auto r6 = reference6(location)) {
        out.putReferenceName(*r6, 6, location.bit);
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

} // namespace tarnovel::tag_table
