// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "tag_table/row_cells.h"
#include "tag_table/sheet_converter.h"
#include "tag_table/table_columns.h"
#include "tag_table/xlsx_reader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A converted sheet saved back into its own workbook: every part of the zip
// is copied as it is, still compressed, but the sheet's own XML, which gains
// the result columns to the right of the sheet's used range. Other sheets,
// formulas, merges, formats, names and tables are kept. Results an earlier
// save put at the header's end, under the same headings, are replaced in
// place rather than added again.
namespace tarnovel::tag_table {

// Why a workbook cannot be kept whole. Nothing is written for any of them;
// a new workbook (XlsxWriter) is the way out.
enum class KeptFault {
    None,
    Encrypted,     // an encrypted workbook (an OLE2 compound file), or an encrypted zip entry
    Macros,        // .xlsm, a vbaProject part or a macro-enabled content type: not carried into .xlsx
    Strict,        // strict Open XML namespaces, which this writer does not check its edits against
    NotUtf8,       // the sheet's XML is not UTF-8 (UTF-16), which is read but not rewritten
    Unreadable,    // the zip or a part cannot be read or parsed: read says why
    NotConverted,  // the sheet gives no table: conversion says why, as convertWorkbook does
    BeyondColumns, // the result columns would lie past Excel's last column, XFD
    CannotWrite,   // the temporary file beside the target cannot be made or written: error holds errno
    CannotReplace, // the finished file cannot take the target's place: error holds the system's error
    Cancelled,     // the watch given to saveKeptWorkbook asked to stop: the target is as it was
};

// What keeping a workbook whole would do, found before anything is written.
struct KeptCheck {
    KeptFault fault = KeptFault::None;
    XlsxFault read = XlsxFault::None; // for Unreadable
    int error = 0;                    // errno, when the file cannot be opened
    std::string sheet;                // the sheet that gets the results
};

// Whether `utf8Path`'s sheet (the first for an empty name) can be saved kept whole.
KeptCheck checkKeptWorkbook(const std::string &utf8Path, const std::string &sheet);

struct KeptSave {
    KeptFault fault = KeptFault::None;
    XlsxFault read = XlsxFault::None;  // for Unreadable
    int error = 0;                     // for CannotWrite and CannotReplace
    SheetConversion conversion;        // the rows converted, and for NotConverted why not
    std::string sheet;                 // the sheet that got the results
    std::size_t firstResultColumn = 0; // from 0 for column A
};

// `source`'s sheet converted and saved into `target` (which may be `source`)
// with the result columns `results`. The target is replaced only when the whole workbook is
// written. Rows are read twice: once to convert them, once to copy them.
// `watch`, if given, hears how far the save has come, from 0 to kKeptSteps
// over both passes; false from it stops the save as Cancelled.
inline constexpr std::uint64_t kKeptSteps = 1000;
using KeptWatch = std::function<bool(std::uint64_t done)>;
KeptSave saveKeptWorkbook(const std::string &source, const std::string &sheet, const std::string &target,
                          const TagTableOptions &options, const ModbusSettings &settings,
                          const std::vector<std::size_t> &results, const ResultWording &wording,
                          const KeptWatch &watch = {});

} // namespace tarnovel::tag_table
