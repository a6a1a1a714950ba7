// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "tag_table/table_columns.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnovel::tag_table {

inline constexpr std::array<std::string_view, 14> kColumns = {
    "input", "plc", "table", "reference", "reference6", "offset",  "offset_hex",
    "count", "bit", "byte",  "read_fc",   "write_fc",   "warning", "error"};

enum Column : std::size_t {
    kInput,
    kPlc,
    kTable,
    kReference,
    kReference6,
    kOffset,
    kOffsetHex,
    kCount,
    kBit,
    kByte,
    kReadFc,
    kWriteFc,
    kWarning,
    kError
};

// The same columns as the window heads them. Both faces write them, the
// window always and tarnovel-cli for --headers zh, so they live here.
inline constexpr std::array<std::string_view, kColumns.size()> kChineseColumns = {
    "输入", "PLC 地址", "Modbus 区", "5位地址",  "6位地址",  "协议地址", "协议地址(十六进制)",
    "数量", "位",       "字节",      "读功能码", "写功能码", "警告",     "错误"};

// The columns that JSON shows as numbers.
inline bool isNumberColumn(std::size_t column) {
    return column == kOffset || column == kCount || column == kBit;
}

// What a row is warned of beside its location's warnings.
enum class RowNote {
    ForeignText,   // a cell is not valid in the table's encoding, decided from its start: the detail names it
    ExcelNumber,   // the address is a workbook's number that may have lost a zero: the detail is the number
    NoCachedValue, // the address or type cell is a formula without a cached value
};

// The words a face gives the model's failures and warnings in the error and
// warning columns, and its result columns' headings: the library holds no
// message of its own, and heads the columns with kColumns unless told.
class ResultWording {
  public:
    virtual ~ResultWording() = default;
    // Why `input` gave no conversion.
    virtual std::string failure(Failure failure, std::string_view input,
                                const ModbusSettings &settings) const = 0;
    // The location's warnings, appended to `out`.
    virtual void appendWarnings(std::string &out, const AddressConversion &conversion,
                                const ModbusSettings &settings) const = 0;
    // Why a row has no result: `quoteLine` for an unclosed quote, `type` for
    // an unknown type, `column` the address column as given.
    virtual std::string rowFault(RowFault fault, std::size_t quoteLine, std::string_view type,
                                 std::string_view column) const = 0;
    // What a row is warned of beside its location's warnings.
    virtual std::string rowNote(RowNote note, std::string_view detail) const = 0;
    // A result column's name in the header row.
    virtual std::string_view heading(std::size_t column) const { return kColumns[column]; }
};

// A face's wording with the window's Chinese column headings.
class ChineseHeadings final : public ResultWording {
  public:
    explicit ChineseHeadings(const ResultWording &wording) : m_wording(wording) {}
    std::string failure(Failure failure, std::string_view input,
                        const ModbusSettings &settings) const override {
        return m_wording.failure(failure, input, settings);
    }
    void appendWarnings(std::string &out, const AddressConversion &conversion,
                        const ModbusSettings &settings) const override {
        m_wording.appendWarnings(out, conversion, settings);
    }
    std::string rowFault(RowFault fault, std::size_t quoteLine, std::string_view type,
                         std::string_view column) const override {
        return m_wording.rowFault(fault, quoteLine, type, column);
    }
    std::string rowNote(RowNote note, std::string_view detail) const override {
        return m_wording.rowNote(note, detail);
    }
    std::string_view heading(std::size_t column) const override { return kChineseColumns[column]; }

  private:
    const ResultWording &m_wording;
};

// The table column's value: coil, discrete input, input register or holding register.
std::string_view tableText(ModbusTable table);

// The cells of one output row. Filled again for every row, so that a long
// stream allocates nothing once the first rows have sized the buffers.
class RowCells {
  public:
    explicit RowCells(const ResultWording &wording) : m_wording(&wording) {}

    void fill(std::string_view input, const Result<AddressConversion> &result,
              const ModbusSettings &settings);
    // An error row that the model never saw: the line was too long.
    void fillError(std::string_view input, std::string_view error);
    // An error after the conversion, such as a failed read; the other cells stay.
    void setError(std::string_view error);
    // A warning after the location's own, such as a row's note.
    void addWarning(std::string_view warning);
    // A row with no address to convert, only a warning.
    void fillWarning(std::string_view warning);
    // The input cell as its own bytes, not made printable: a tag table's
    // cell, which goes back into the table it came from.
    void keepInputBytes() { m_keepInputBytes = true; }

    std::string_view operator[](std::size_t column) const { return m_cells[column]; }
    bool failed() const { return !m_cells[kError].empty(); }
    // The cells from plc to write_fc, joined by commas: none of them ever
    // needs quoting.
    std::string_view csvMiddle() const { return m_middle; }
    // The same cells at the start of a block of kScratchSize bytes, for a
    // writer that copies the block whole rather than call memcpy for them.
    static constexpr std::size_t kScratchSize = 128;
    const char *csvMiddleBlock() const { return m_scratch.data(); }

  private:
    void clear();
    void setInput(std::string_view input);
    void writeLocation(const AddressConversion &conversion, CpuFamily family);
    std::string_view warningText(const AddressConversion &conversion, const ModbusSettings &settings);

    const ResultWording *m_wording;
    std::array<std::string_view, kColumns.size()> m_cells{};
    std::array<char, kScratchSize> m_scratch{}; // the short cells, one after another
    std::string_view m_middle;
    std::string m_input;
    std::array<std::optional<std::string>, 4 * (1U << kWarningCount)> m_warningTexts;
    ModbusSettings m_warningSettings;
    std::string m_error;
    std::string m_warning; // the location's warnings and those added
    bool m_keepInputBytes = false;
};

} // namespace tarnovel::tag_table
