// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "tag_table/output_buffer.h"
#include "tag_table/row_cells.h"
#include "tag_table/table_columns.h"
#include "tag_table/tag_table_reader.h"
#include "tag_table/xlsx_reader.h"
#include "tag_table/xlsx_writer.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Tag tables as rows of cells, from a workbook or a CSV file, converted and
// written as a workbook, or as CSV when they come from a workbook. (A CSV
// table written as CSV keeps its own bytes: see convertTable.)
namespace tarnovel::tag_table {

// Where converted rows go.
class SheetSink {
  public:
    virtual ~SheetSink() = default;
    // A row as it came, its number from 1, then `results` from column
    // `width` on: the result columns' names after the header, a row's
    // results, empty cells for a row without an address, or none.
    virtual void row(std::size_t number, const std::vector<XlsxCell> &cells, std::size_t width,
                     const std::vector<std::string> &results) = 0;
    // True once a row could not be written: nothing more is read.
    virtual bool failed() const = 0;
};

// Rows as CSV records: commas, RFC 4180 quoting, CRLF; a row's missing
// cells stay empty.
class CsvSheetSink final : public SheetSink {
  public:
    explicit CsvSheetSink(OutputBuffer &out) : m_out(out) {}
    void row(std::size_t number, const std::vector<XlsxCell> &cells, std::size_t width,
             const std::vector<std::string> &results) override;
    bool failed() const override { return m_out.failed(); }

  private:
    OutputBuffer &m_out;
};

// Rows into a workbook at their own row numbers, cells with their kinds,
// the results as text.
class XlsxSheetSink final : public SheetSink {
  public:
    explicit XlsxSheetSink(XlsxWriter &out) : m_out(out) {}
    void row(std::size_t number, const std::vector<XlsxCell> &cells, std::size_t width,
             const std::vector<std::string> &results) override;
    bool failed() const override { return m_fault != XlsxWriteFault::None; }
    XlsxWriteFault fault() const { return m_fault; }

  private:
    XlsxWriter &m_out;
    XlsxWriteFault m_fault = XlsxWriteFault::None;
};

// Why a CSV cell cannot be carried into a workbook as it is.
enum class CellFault {
    None,
    TooLong, // longer than the reader keeps of a cell (kLongestAddress bytes)
    NotText, // not valid in the table's encoding
};

// What converting a sheet came to; the sink tells whether it was written.
struct SheetConversion {
    std::optional<HeaderFault> headerFault; // the header cannot be used
    XlsxReadResult read;                    // a workbook's read, and its fault
    int readError = 0;                      // the system's error number when a CSV file was not read whole
    CellFault cellFault = CellFault::None;  // a CSV cell that stopped the conversion
    std::size_t cellLine = 0;               // the line it is on
    std::size_t rows = 0;                   // rows with an address, or a fault
    std::size_t failed = 0;                 // of them, rows with an error
    std::size_t firstFailedLine = 0;        // the row or line the first of them is on
};

// A workbook's sheet (the first for an empty name), converted into `sink`;
// `watch`, if given, sees each row first, and false from it stops the read.
SheetConversion convertWorkbook(const std::string &utf8Path, const std::string &sheet,
                                const TagTableOptions &options, const ModbusSettings &settings,
                                const std::vector<std::size_t> &results, const ResultWording &wording,
                                SheetSink &sink, const XlsxRowHandler &watch = {});

// A CSV table's records as rows of text cells, converted into `sink`.
SheetConversion convertCsvRows(std::FILE *table, const TagTableOptions &options,
                               const ModbusSettings &settings, const std::vector<std::size_t> &results,
                               const ResultWording &wording, SheetSink &sink);

// A table held in memory since its file was read (the file may be gone):
// `feed` hands over its records, or a workbook's rows, in order, the header's
// first, and they are converted as convertCsvRows and convertWorkbook convert
// them from the file.
using RecordFeed = std::function<void(TagTableReader::Sink &)>;
SheetConversion convertHeldRecords(const RecordFeed &feed, const TagTableOptions &options,
                                   const ModbusSettings &settings, const std::vector<std::size_t> &results,
                                   const ResultWording &wording, SheetSink &sink);
// `feed` calls its argument with each row; false from it: no more is wanted.
using SheetRowFeed = std::function<void(const std::function<bool(const XlsxRow &)> &)>;
SheetConversion convertHeldSheet(const SheetRowFeed &feed, const TagTableOptions &options,
                                 const ModbusSettings &settings, const std::vector<std::size_t> &results,
                                 const ResultWording &wording, SheetSink &sink);

// Whether a file starts as a zip archive does, as an XLSX workbook.
bool looksLikeWorkbook(const std::string &utf8Path);

} // namespace tarnovel::tag_table
