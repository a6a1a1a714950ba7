// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Excel workbooks (XLSX) read a row at a time: the sheet's XML is parsed as
// it is inflated, never held whole.
namespace tarnovel::tag_table {

// Why a workbook or a sheet cannot be read.
enum class XlsxFault {
    None,
    CannotOpen,   // the file cannot be opened for reading: error holds errno
    NotZip,       // the file is no zip archive
    NoWorkbook,   // the zip lacks the workbook part or its relationships: it is no XLSX workbook
    NoSheet,      // the workbook names no worksheet, or the chosen sheet's part is missing
    UnknownSheet, // no worksheet has the name asked for
    Malformed,    // a part is not well-formed XML, breaks the sheet's rules, or fails to inflate
    Bomb,         // a part would inflate past the limits: in all, or far beyond its compressed size
    CellTooLong,  // a cell's text is longer than kLongestXlsxCell characters
    Cancelled,    // the row handler asked to stop
};

// Excel's own limit on a cell's text, in UTF-16 units.
inline constexpr std::size_t kLongestXlsxCell = 32767;

struct XlsxLimits {
    std::uint64_t inflatedBytes = std::uint64_t{4} << 30; // all parts read, together
    // A part may inflate to this many times its compressed size, plus
    // ratioAllowance; deflate reaches about 1,000 times only on hostile input.
    std::uint64_t ratio = 500;
    std::uint64_t ratioAllowance = std::uint64_t{16} << 20;
    // Cells that merged ranges copy their top-left value into, together.
    std::uint64_t mergedCells = std::uint64_t{16} << 20;
};

struct XlsxSheetList {
    std::vector<std::string> names; // the worksheets, in the workbook's order
    XlsxFault fault = XlsxFault::None;
    int error = 0; // errno, for CannotOpen
};

struct XlsxCell {
    enum class Kind {
        String,  // shared, inline, or a formula's text result
        Number,  // as General shows it: 40051, 0.5, 1E-07
        Boolean, // TRUE or FALSE
        Error,   // #N/A, #DIV/0! ...
        // A number shown through a date, time or percentage format, as
        // Excel shows it: 2026/12/14, 9:30:00, 25%
        Formatted,
    };
    std::size_t column = 0; // from 0 for column A
    Kind kind = Kind::String;
    std::string text;
};

struct XlsxRow {
    std::size_t number = 0;      // the sheet's row number, from 1
    std::vector<XlsxCell> cells; // by column; cells without a value are left out
    // The columns of formulas without a cached value, which have no cell:
    // the workbook was saved by a program that does not calculate.
    std::vector<std::size_t> uncachedFormulas;
    // How far the sheet's part has been read, for a progress bar.
    std::uint64_t bytesRead = 0;
    std::uint64_t bytes = 0;
};

// Receives each row in turn, from row 1 to the last one with a value, empty
// rows included; false stops the read as Cancelled.
using XlsxRowHandler = std::function<bool(const XlsxRow &row)>;

struct XlsxReadResult {
    XlsxFault fault = XlsxFault::None;
    int error = 0;        // errno, for CannotOpen
    std::size_t row = 0;  // the row being read when the fault occurred, or 0
    std::size_t rows = 0; // the rows delivered
    std::string sheet;    // the sheet read
};

// A workbook by its path, in UTF-8 on every system.
XlsxSheetList listXlsxSheets(const std::string &path);
// A sheet by name, or the first one for an empty name. Merged cells read as
// their range's top-left value.
XlsxReadResult readXlsxSheet(const std::string &path, const std::string &sheet, const XlsxRowHandler &handler,
                             const XlsxLimits &limits = {});

// The same for a workbook's bytes in memory.
XlsxSheetList listXlsxSheetsInMemory(std::string_view bytes);
XlsxReadResult readXlsxSheetInMemory(std::string_view bytes, const std::string &sheet,
                                     const XlsxRowHandler &handler, const XlsxLimits &limits = {});

// The sheet a workbook opens at when none is named: its first worksheet, or
// when that holds no cell, the first one that does. A workbook whose sheets
// all hold none opens at its first, as do one that cannot be read and a
// sheet whose part cannot be: its read then says why.
struct XlsxSheetChoice {
    XlsxFault fault = XlsxFault::None;
    int error = 0;                        // errno, for CannotOpen
    std::string sheet;                    // the sheet to read, or empty for the first
    std::vector<std::string> emptySheets; // the sheets passed over before it, which hold no cell
};

XlsxSheetChoice chooseXlsxSheet(const std::string &path);
XlsxSheetChoice chooseXlsxSheetInMemory(std::string_view bytes);

// Where a worksheet lies in the workbook's zip.
struct XlsxSheetPart {
    XlsxFault fault = XlsxFault::None;
    int error = 0;            // errno, for CannotOpen
    std::string sheet;        // the worksheet's name
    std::string part;         // its part, as xl/worksheets/sheet1.xml
    std::string workbookPart; // the workbook's part, as xl/workbook.xml
};

// A sheet by name, or the first one for an empty name.
XlsxSheetPart findXlsxSheetPart(const std::string &path, const std::string &sheet);

// A number as Excel's General format shows it for typical values: an
// integer's digits, else the shortest text that reads back as the number.
std::string generalNumberText(double number);

} // namespace tarnovel::tag_table
