// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tag_table/xlsx_reader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tarnovel::tag_table {

// Why a workbook cannot be written. The target is left as it was.
enum class XlsxWriteFault {
    None,
    BadSheetName,  // Excel refuses the sheet's name: empty, over 31 characters, or with one of []:*?/\ in it
    RowOrder,      // a row number is not above the previous row's, or past Excel's last row
    BeyondColumns, // a cell lies past Excel's last column, XFD
    CellTooLong,   // a cell's text is longer than kLongestXlsxCell characters
    BadNumber,     // a Number cell's text is no finite number
    // The temporary file beside the target cannot be made (error holds errno)
    // or written (a full disk), or, on Microsoft Windows, its folder has a
    // name that the library cannot open (see libraryPathOf).
    CannotWrite,
    CannotReplace, // the finished file cannot take the target's place: error holds the system's error code
    Finished,      // the workbook was already finished
};

struct XlsxWriteResult {
    XlsxWriteFault fault = XlsxWriteFault::None;
    int error = 0; // for CannotWrite and CannotReplace, when known
};

// Writes a workbook of one sheet, a row at a time, into a temporary file
// beside the target, which takes the target's place only when finish()
// succeeds. Rows are held in memory one at a time.
class XlsxWriter {
  public:
    // The path is UTF-8 on every system.
    XlsxWriter(const std::string &path, const std::string &sheetName);
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;
    // Without finish(), the temporary file is removed and the target untouched.
    ~XlsxWriter();

    // Writes a row (from 1, above the previous one) with its cells as they
    // are (strings, numbers, booleans; errors as text), then `extra` from
    // column `extraColumn` on as text, formatted as text: Excel never shows
    // 00014 as 14 or 40051.10 as 40051.1. The first fault sticks.
    XlsxWriteFault writeRow(std::size_t number, const std::vector<XlsxCell> &cells,
                            std::size_t extraColumn = 0, const std::vector<std::string> &extra = {});
    // Closes the workbook and moves it over the target.
    XlsxWriteResult finish();

  private:
    void discard();

    struct Workbook; // libxlsxwriter's, kept out of this header
    std::unique_ptr<Workbook> m_workbook;
    std::string m_path;
    std::string m_temporary;
    XlsxWriteFault m_fault = XlsxWriteFault::None;
    int m_error = 0;
    std::size_t m_lastRow = 0;
    bool m_finished = false;
};

} // namespace tarnovel::tag_table
