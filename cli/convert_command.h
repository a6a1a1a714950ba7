// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/row_writer.h"
#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "tag_table/table_columns.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnovel::cli {

struct ConvertOptions {
    ModbusSettings settings;
    std::uint32_t count = 1;
    std::optional<DataType> type; // --type: for every input without a suffix of its own
    OutputFormat format = OutputFormat::Text;
    std::vector<std::size_t> columns;   // --columns; empty for the format's own
    std::vector<std::string> addresses; // none: one address a line from `in`
};

// Exit statuses.
inline constexpr int kAllConverted = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsageError = 2;
inline constexpr int kIoFailure = 3; // the input could not be read or the output written

// What ends typed input at a terminal.
#ifdef _WIN32
inline constexpr const char *kEndOfInput = "Ctrl+Z then Enter";
#else
inline constexpr const char *kEndOfInput = "Ctrl+D";
#endif

// Reports an input or output failure with the system's reason; gives kIoFailure.
int ioFailure(std::FILE *err, const char *what, int error);

int runConvert(const ConvertOptions &options, std::FILE *in, std::FILE *out, std::FILE *err);

// How a tag table's results are written.
struct TableWriting {
    bool chineseHeadings = false; // --headers zh: the window's headings, not kColumns' names
    bool newWorkbook = false;     // --new-workbook: a workbook's sheet alone, into a workbook of its own
    bool bom = false;             // --bom: a UTF-8 BOM in front of CSV, for Excel
    std::string csvFile;          // the .csv file written, warned of when Excel would show it garbled
};

// A tag table from `table`, written to `out` as it came with the result
// columns (indexes into kColumns; empty for every one) appended.
int convertTable(const ModbusSettings &settings, std::FILE *table, const tag_table::TagTableOptions &options,
                 const std::vector<std::size_t> &columns, const TableWriting &writing, std::FILE *out,
                 std::FILE *err);

// A tag table read as rows of cells: a workbook's sheet (the first for an
// empty name), or a CSV table to be written as a workbook.
struct CellTable {
    std::string workbook; // the workbook's path, or empty for `csv`
    std::string sheet;
    std::FILE *csv = nullptr;
};

// The table with the result columns appended, written to `out` as CSV, or
// to the workbook `workbookOut` when it is not empty, which a failure leaves
// as it was. A workbook's sheet goes back into a copy of its own workbook,
// kept whole (unless writing.newWorkbook); a workbook that cannot be kept
// whole is refused.
int convertCells(const ModbusSettings &settings, const CellTable &table,
                 const tag_table::TagTableOptions &options, const std::vector<std::size_t> &columns,
                 const TableWriting &writing, std::FILE *out, const std::string &workbookOut, std::FILE *err);

} // namespace tarnovel::cli
