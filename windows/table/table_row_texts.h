// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "tag_table/row_cells.h"
#include "tag_table/table_columns.h"
#include "windows/common/chinese_wording.h"
#include "windows/table/table_cells.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tarnovel {

struct WorkControl;

// The columns and settings a table is converted with.
struct TableSetup {
    std::size_t addressColumn = 0;
    std::optional<std::size_t> typeColumn;
    ModbusSettings settings;
};

// What a row came to; a byte a row, with kExcelChanges beside it.
enum class RowStatus : std::uint8_t {
    Blank,     // a blank line: not shown
    Empty,     // no address in the row
    Converted, // converted without a warning
    Warning,   // converted, with a warning
    Error,     // no conversion: the 提示 cell says why
};
inline constexpr std::uint8_t kStatusMask = 7;
inline constexpr std::uint8_t kExcelChanges = 8; // Excel would change one of its references

inline RowStatus statusOf(std::uint8_t judged) {
    return static_cast<RowStatus>(judged & kStatusMask);
}

// The result columns shown after the file's own, each by the converter's
// column it shows: 功能码 shows the write codes beside read_fc, and 提示 the
// error in place of the warning.
inline constexpr std::array<tag_table::Column, 11> kShownColumns = {
    tag_table::kPlc,    tag_table::kTable,     tag_table::kReference, tag_table::kReference6,
    tag_table::kOffset, tag_table::kOffsetHex, tag_table::kCount,     tag_table::kBit,
    tag_table::kByte,   tag_table::kReadFc,    tag_table::kWarning};
// Their headings: the converter's own where the window shows a column of it.
inline constexpr std::array<const char *, kShownColumns.size()> kResultHeadings = [] {
    std::array<const char *, kShownColumns.size()> headings{};
    for (std::size_t i = 0; i < headings.size(); ++i) {
        const tag_table::Column column = kShownColumns[i];
        headings[i] = column == tag_table::kReadFc    ? "功能码"
                      : column == tag_table::kWarning ? "提示"
                                                      : tag_table::kChineseColumns[column].data();
    }
    return headings;
}();
inline constexpr std::size_t kHintColumn = kResultHeadings.size() - 1;

// A table's rows as the window shows them, each made when it is asked for:
// the file's cells as UTF-8, then the result columns. One per thread.
class TableRowTexts {
  public:
    TableRowTexts(std::shared_ptr<const TableCells> cells, const TableSetup &setup);

    // The options tarnovel-cli is given for the same columns: the column's
    // name where it finds the column by it, else its number.
    const tag_table::TagTableOptions &options() const { return m_options; }
    const ModbusSettings &settings() const { return m_setup.settings; }
    std::size_t fileColumns() const { return m_cells->header().size(); }
    std::size_t columnCount() const { return fileColumns() + kResultHeadings.size(); }
    QString heading(std::size_t column) const;

    // The row's status, with kExcelChanges.
    std::uint8_t judge(std::size_t row);
    QString text(std::size_t row, std::size_t column);
    // What 地址查询 is given for the row: its PLC address, or the cell as it stands.
    QString lookupAddress(std::size_t row);
    // The row's conversion, none where it has no address or a fault.
    const std::optional<AddressConversion> &conversion(std::size_t row);
    // The row's address cell as converted, UTF-8: what a read log's input cell shows.
    const std::string &input(std::size_t row);
    // The row's own type, from its suffix or the type column; none for the area's own.
    std::optional<DataType> type(std::size_t row);

  private:
    void fill(std::size_t row);

    std::shared_ptr<const TableCells> m_cells;
    TableSetup m_setup;
    tag_table::TagTableOptions m_options;
    std::optional<tag_table::TableColumns> m_columns;
    ChineseWording m_wording;
    tag_table::RowCells m_rowCells;
    std::vector<std::string> m_record{2};
    std::optional<std::size_t> m_filled;
    RowStatus m_status = RowStatus::Blank;
    std::optional<AddressConversion> m_conversion;
    std::string m_input;
    std::optional<DataType> m_type;
};

// A file cell as text, decoded from the table's encoding.
QString cellText(std::string_view cell, const std::string &encoding);

// The column whose cells most often are addresses; the first of equals.
std::size_t guessAddressColumn(const TableCells &cells, const ModbusSettings &settings);

// The column whose cells, where not blank, all name data types (BOOL,
// WORD, REAL …), for a table whose header names none; none when no
// column does.
std::optional<std::size_t> guessTypeColumnFromCells(const TableCells &cells, std::size_t address);

// The column an engineer knows a row by: the first headed 名称, 符号, Name,
// Symbol or Tag (and their like), else the first that is neither the
// address nor the type.
std::optional<std::size_t> guessNameColumn(const TableCells &cells, std::size_t address,
                                           std::optional<std::size_t> type);

// Every row judged, or fewer when cancelled.
std::vector<std::uint8_t> judgeRows(std::shared_ptr<const TableCells> cells, const TableSetup &setup,
                                    WorkControl &control);

struct RowOrder {
    std::optional<std::size_t> sortColumn;
    bool descending = false;
    QString filter; // shown rows hold it in some cell, in any case
    bool errorsOnly = false;
};

// The rows shown, in their order: blank lines are left out.
std::vector<std::uint32_t> orderRows(std::shared_ptr<const TableCells> cells, const TableSetup &setup,
                                     const std::vector<std::uint8_t> &judged, const RowOrder &order,
                                     WorkControl &control);

} // namespace tarnovel
