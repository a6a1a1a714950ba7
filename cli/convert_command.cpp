// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_command.h"

#include "cli/failure_tally.h"
#include "cli/line_reader.h"
#include "cli/native_io.h"
#include "cli/texts.h"
#include "conversion/number_text.h"
#include "tag_table/kept_workbook.h"
#include "tag_table/printable.h"
#include "tag_table/row_cells.h"
#include "tag_table/sheet_converter.h"
#include "tag_table/table_converter.h"
#include "tag_table/tag_row.h"

#include <cstring>

namespace tarnovel::cli {

using tag_table::printable;
namespace {

// One input and the addresses that follow it, one row each.
template <typename Where>
void convertOne(std::string_view input, const ConvertOptions &options, RowCells &cells, RowWriter &writer,
                FailureTally &tally, const Where &where) {
    // The first row takes this result as it is. Each later step overwrites it with the address
    // that follows, so a count of 3 gives the input and then two steps of one, each taken from the
    // row before.
    auto result = tag_table::convertInput(input, options.type, options.settings);
    for (std::uint32_t step = 0; step < options.count; ++step) {
        if (step > 0) {
            // std::get cannot throw here, because a failed result has already returned at the end
            // of the step before.
            const auto &previous = std::get<AddressConversion>(result);
            const auto next = advance(previous.plc, 1);
            // Running past the last address becomes the result of this row, so it is shown and
            // counted like any other failure instead of ending the run silently.
            if (const auto *failure = failureOf(next)) {
                result = *failure;
            } else {
                const auto location = locate(std::get<PlcAddress>(next), options.settings);
                // An address that exists may still have no Modbus location under these settings,
                // and that too makes an error row. This inner `where` hides the parameter of the
                // same name, which the tally call below uses again.
                if (const auto *where = failureOf(location)) {
                    result = *where;
                } else {
                    // `previous` refers into `result`, so it must not be used after this
                    // assignment. The new value is built from `next` and `location` alone.
                    result =
                        AddressConversion{std::get<PlcAddress>(next), std::get<ModbusLocation>(location)};
                }
            }
        }
        // Every row of one input is filled with the same input text, and `cells` is reused from
        // row to row, so it has to be written before the next fill.
        cells.fill(input, result, options.settings);
        writer.writeRow(cells);
        tally.add(cells.failed(), where);
        // With a count of 10 and a failure at the third address, three rows are written, the last
        // being the error row, and the tally grows by three rows and one failure.
        if (failureOf(result)) {
            return; // nothing follows an address that does not exist
        }
    }
}

// An address as given, or a line; one too long gets an error row.
template <typename Where>
void convertText(std::string_view text, bool tooLong, const ConvertOptions &options, RowCells &cells,
                 RowWriter &writer, FailureTally &tally, const Where &where) {
    if (!tooLong) {
        convertOne(text, options, cells, writer, tally, where);
        return;
    }
    // The text is never converted, and `options.count` plays no part: an over-long input gives one
    // error row, showing only its head. A line from LineReader arrives here already cut to its
    // longest length.
    cells.fillError(tag_table::utf8Head(text, tag_table::kShownOfTooLong), tooLongText());
    writer.writeRow(cells);
    tally.add(true, where);
}

} // namespace

// The error number is passed in, not taken from errno, since callers may finish and flush the
// output between the failure and this report, and those calls can change errno.
int ioFailure(std::FILE *err, const char *what, int error) {
    printTo(err, "tarnovel-cli: %s: %s\n", what, std::strerror(error));
    return kIoFailure;
}

namespace {

// A CSV file that Excel, opened by a double-click, would show garbled.
void warnIfGarbled(const Output &output, const TableWriting &writing, std::FILE *err) {
    // An empty `csvFile` means that there is no file to warn of. The warning leaves the exit
    // status alone, and callers reach it only after the output has been written without a failure.
    if (!writing.csvFile.empty() && output.garbledInExcel()) {
        printTo(err, "tarnovel-cli: %s\n", garbledCsvText(writing.csvFile).c_str());
    }
}

} // namespace

namespace {

void convertArguments(const ConvertOptions &options, Output &output, RowWriter &writer, FailureTally &tally) {
    const EnglishWording wording;
    RowCells cells(wording);
    // A failed write stops the loop before the next address. The tally is then incomplete, but
    // runConvert reports the write failure and does not print it.
    for (std::size_t i = 0; i < options.addresses.size() && !output.failed(); ++i) {
        const std::string &address = options.addresses[i];
        // The description is built only for the first failure, within this call, so capturing `i`
        // and `address` by reference is enough. Counting starts at one: a failing first address is
        // named "argument 1", followed by at most its head.
        convertText(address, address.size() > tag_table::kLongestAddress, options, cells, writer, tally, [&] {
            return "argument " + std::to_string(i + 1) + " (" + printable(tag_table::utf8Head(address, 40)) +
                   ")";
        });
    }
}

// One row or more a line. A failed write ends the run at once, however much
// input is left; on a terminal each line's rows go out as it is entered.
void convertLines(const ConvertOptions &options, LineReader &reader, Output &output, RowWriter &writer,
                  FailureTally &tally, bool flushEachLine) {
    const EnglishWording wording;
    RowCells cells(wording);
    while (!output.failed()) {
        // The text is a view into the reader's buffers and holds only until the following call of
        // next(), so a line's rows must be written before the loop comes round.
        const auto line = reader.next();
        if (!line) {
            break;
        }
        if (!trimBlanks(line->text).empty()) {
            convertText(line->text, line->tooLong, options, cells, writer, tally,
                        [number = line->number] { return "line " + std::to_string(number); });
        }
        if (flushEachLine) {
            // The writer's held rows have to reach the output before it is flushed; the other way
            // round they would stay behind until the next line.
            writer.writeHeldRows();
            output.flush();
        }
    }
}

} // namespace

int runConvert(const ConvertOptions &options, std::FILE *in, std::FILE *out, std::FILE *err) {
    // The hint appears only when someone is expected to type, and goes to `err` so that `out`
    // carries nothing but results.
    const bool typed = options.addresses.empty() && isTerminal(in);
    if (typed) {
        printTo(err, "tarnovel-cli: %s\n", typingHintText("--help").c_str());
    }
    LineReader reader(in, typed);
    // With addresses on the command line start() is not called, so `in` is never read and cannot
    // block. Otherwise it looks for a byte order mark before any output exists, and UTF-16 input
    // ends the run with no rows written. next() calls start() again, which then has no effect.
    if (options.addresses.empty() && !reader.start()) {
        printTo(err, "tarnovel-cli: %s\n", kUtf16InputText);
        return kUsageError;
    }
    Output output(out);
    const auto writer = makeRowWriter(
        options.format, output,
        options.columns.empty() ? defaultColumns(options.format, isTerminal(out)) : options.columns);
    FailureTally tally;
    if (!options.addresses.empty()) {
        convertArguments(options, output, *writer, tally);
    } else {
        convertLines(options, reader, output, *writer, tally, isTerminal(out));
        if (reader.failed()) {
            // Rows converted before the read failed are still written out. The read failure is
            // then reported even if the output has failed as well.
            writer->finish();
            output.flush();
            return ioFailure(err, "cannot read the input", reader.error());
        }
    }
    // The order matters: finish() may still write rows, flush() pushes them out, and only then
    // does failed() cover all the writing.
    writer->finish();
    output.flush();
    if (output.failed()) {
        return ioFailure(err, "cannot write the output", output.error());
    }
    return tally.finish(err, options.addresses.empty() ? "lines" : "addresses");
}

int convertTable(const ModbusSettings &settings, std::FILE *table, const tag_table::TagTableOptions &options,
                 const std::vector<std::size_t> &columns, const TableWriting &writing, std::FILE *out,
                 std::FILE *err) {
    const EnglishWording english;
    const tag_table::ChineseHeadings chinese(english);
    // The cast gives both branches a common base type, so that `wording` is a reference to one of
    // the two objects above and no copy is made. Both must therefore outlive the conversion.
    const tag_table::ResultWording &wording =
        writing.chineseHeadings ? static_cast<const tag_table::ResultWording &>(chinese) : english;
    Output output(out, writing.bom);
    output.setEncoding(options.encoding);
    const auto done = tag_table::convertTable(
        table, options, settings, columns.empty() ? defaultColumns(OutputFormat::Csv, false) : columns,
        wording, output);
    output.flush();
    // A read error comes first, then a bad header, then a failed write, so the cause nearest the
    // input is the one reported. Rows that failed to convert are tallied only when none of these
    // happened.
    if (done.readError != 0) {
        return ioFailure(err, "cannot read the tag table", done.readError);
    }
    if (done.headerFault) {
        printTo(err, "tarnovel-cli: %s\n", tableFaultText(*done.headerFault).c_str());
        return kUsageError;
    }
    if (output.failed()) {
        return ioFailure(err, "cannot write the output", output.error());
    }
    warnIfGarbled(output, writing, err);
    // With no failed rows finish() prints nothing, so the line number put into the text here does
    // not matter in that case.
    return FailureTally(done.rows, done.failed, "line " + std::to_string(done.firstFailedLine))
        .finish(err, "rows");
}

namespace {

// The exit status of a sheet read into `sink`, with the reason on `err`.
int sheetStatus(const tag_table::SheetConversion &done, const CellTable &table, std::FILE *err) {
    // kAllConverted from this function means only that the table was read to its end without a
    // fault. Rows that could not be converted do not count here; the callers tally them
    // afterwards.
    if (done.readError != 0) {
        return ioFailure(err, "cannot read the tag table", done.readError);
    }
    if (done.read.fault != tag_table::XlsxFault::None) {
        const bool unknown = done.read.fault == tag_table::XlsxFault::UnknownSheet;
        // The sheet names are fetched only for an unknown sheet, where the message can list them;
        // other faults do without this further look into the workbook.
        const auto sheets =
            unknown ? tag_table::listXlsxSheets(table.workbook).names : std::vector<std::string>();
        printTo(err, "tarnovel-cli: %s\n",
                workbookFaultText(done.read, table.workbook, table.sheet, sheets).c_str());
        // Asking for a sheet that is not there is the caller's slip; the rest is the file's.
        return unknown ? kUsageError : kIoFailure;
    }
    if (done.headerFault) {
        printTo(err, "tarnovel-cli: %s\n", tableFaultText(*done.headerFault).c_str());
        return kUsageError;
    }
    if (done.cellFault != tag_table::CellFault::None) {
        printTo(err, "tarnovel-cli: %s\n", cellFaultText(done.cellFault, done.cellLine).c_str());
        return kIoFailure;
    }
    return kAllConverted;
}

// The name a new workbook's sheet takes: the one read, or Excel's first for a CSV table.
std::string sheetNameOf(const CellTable &table) {
    if (table.workbook.empty()) {
        return "Sheet1";
    }
    if (!table.sheet.empty()) {
        return table.sheet;
    }
    // An empty sheet name stands for the first sheet. If convertCells has passed over empty
    // sheets, it has already put the chosen name in `table.sheet`, so this lookup is not reached.
    const auto list = tag_table::listXlsxSheets(table.workbook);
    return list.names.empty() ? "Sheet1" : list.names.front();
}

// Why a workbook cannot be kept whole, as one line without the program's name.
std::string keptFaultText(tag_table::KeptFault fault, const std::string &path) {
    // The lambda is called on the spot, which lets `why` be const although a switch chooses it.
    // keepWorkbook handles success, conversion, reading and writing faults itself, so what comes
    // here is the remainder.
    const std::string why = [fault] {
        switch (fault) {
        case tag_table::KeptFault::Encrypted:
            return "it is encrypted";
        case tag_table::KeptFault::Macros:
            return "it holds macros, which a .xlsx workbook does not carry";
        case tag_table::KeptFault::Strict:
            return "it is saved as Strict Open XML";
        case tag_table::KeptFault::NotUtf8:
            return "its sheet is written in UTF-16";
        case tag_table::KeptFault::BeyondColumns:
            return "the result columns would pass its last column, XFD";
        default:
            return "it cannot be read";
        }
    }();
    return "cannot keep " + printable(path) + " whole: " + why +
           "; --new-workbook writes the tag sheet alone to a new workbook";
}

// The workbook's sheet written back into a copy of its workbook.
int keepWorkbook(const ModbusSettings &settings, const CellTable &table,
                 const tag_table::TagTableOptions &options, const std::vector<std::size_t> &results,
                 const tag_table::ResultWording &wording, const std::string &workbookOut, std::FILE *err) {
    // This one call reads, converts and saves. The switch below turns its single fault into a
    // message and an exit status, and only None goes on to the tally.
    const auto saved = tag_table::saveKeptWorkbook(table.workbook, table.sheet, workbookOut, options,
                                                   settings, results, wording);
    switch (saved.fault) {
    case tag_table::KeptFault::None:
        break;
    case tag_table::KeptFault::NotConverted:
        return sheetStatus(saved.conversion, table, err);
    case tag_table::KeptFault::Unreadable: {
        // The copy keeps the other details of the conversion's read result for the message, while
        // the fault and error come from the save.
        tag_table::XlsxReadResult read = saved.conversion.read;
        read.fault = saved.read;
        read.error = saved.error;
        const bool unknown = read.fault == tag_table::XlsxFault::UnknownSheet;
        const auto sheets =
            unknown ? tag_table::listXlsxSheets(table.workbook).names : std::vector<std::string>();
        printTo(err, "tarnovel-cli: %s\n",
                workbookFaultText(read, table.workbook, table.sheet, sheets).c_str());
        return unknown ? kUsageError : kIoFailure;
    }
    case tag_table::KeptFault::CannotWrite:
    case tag_table::KeptFault::CannotReplace: {
        // The fault is translated into the writer's own result type, so a failed save is worded
        // just as it is for a new workbook.
        const tag_table::XlsxWriteResult written{saved.fault == tag_table::KeptFault::CannotWrite
                                                     ? tag_table::XlsxWriteFault::CannotWrite
                                                     : tag_table::XlsxWriteFault::CannotReplace,
                                                 saved.error};
        printTo(err, "tarnovel-cli: %s\n", workbookWriteFaultText(written, workbookOut).c_str());
        return kIoFailure;
    }
    default:
        printTo(err, "tarnovel-cli: %s\n", keptFaultText(saved.fault, table.workbook).c_str());
        return kIoFailure;
    }
    const auto &done = saved.conversion;
    return FailureTally(done.rows, done.failed, "row " + std::to_string(done.firstFailedLine))
        .finish(err, "rows");
}

} // namespace

int convertCells(const ModbusSettings &settings, const CellTable &given,
                 const tag_table::TagTableOptions &options, const std::vector<std::size_t> &columns,
                 const TableWriting &writing, std::FILE *out, const std::string &workbookOut,
                 std::FILE *err) {
    // Without --sheet, an empty first sheet gives way to the first that holds a cell.
    CellTable table = given;
    // An empty name is kept when the first sheet will do, and the code further on takes it to mean
    // that sheet. The message is made before the name is moved out of `choice`.
    if (!table.workbook.empty() && table.sheet.empty()) {
        auto choice = tag_table::chooseXlsxSheet(table.workbook);
        if (!choice.emptySheets.empty()) {
            printTo(err, "tarnovel-cli: %s\n", emptySheetsText(choice.emptySheets, choice.sheet).c_str());
            table.sheet = std::move(choice.sheet);
        }
    }
    const EnglishWording english;
    const tag_table::ChineseHeadings chinese(english);
    const tag_table::ResultWording &wording =
        writing.chineseHeadings ? static_cast<const tag_table::ResultWording &>(chinese) : english;
    const auto results = columns.empty() ? defaultColumns(OutputFormat::Csv, false) : columns;
    // Only workbook to workbook without --new-workbook is kept whole. A CSV table has no workbook
    // to keep, and CSV output has nowhere to keep one, so both go on below.
    if (!table.workbook.empty() && !workbookOut.empty() && !writing.newWorkbook) {
        return keepWorkbook(settings, table, options, results, wording, workbookOut, err);
    }
    // Both kinds of output share this step: the input decides which converter runs, and the sink
    // decides where the rows go.
    const auto convert = [&](tag_table::SheetSink &sink) {
        return table.workbook.empty()
                   ? tag_table::convertCsvRows(table.csv, options, settings, results, wording, sink)
                   : tag_table::convertWorkbook(table.workbook, table.sheet, options, settings, results,
                                                wording, sink);
    };
    tag_table::SheetConversion done;
    if (workbookOut.empty()) {
        Output output(out, writing.bom);
        tag_table::CsvSheetSink sink(output);
        done = convert(sink);
        output.flush();
        // The status of the reading is settled before the output is checked, so a table that
        // cannot be read is reported as such even when writing failed too.
        if (const int status = sheetStatus(done, table, err); status != kAllConverted) {
            return status;
        }
        if (output.failed()) {
            return ioFailure(err, "cannot write the output", output.error());
        }
        warnIfGarbled(output, writing, err);
    } else {
        tag_table::XlsxWriter writer(workbookOut, sheetNameOf(table));
        tag_table::XlsxSheetSink sink(writer);
        done = convert(sink);
        // Unfinished, the writer leaves the target as it was.
        if (const int status = sheetStatus(done, table, err); status != kAllConverted) {
            return status;
        }
        // After a failed sink finish() is not called, and the sink's own fault is reported with no
        // system error number.
        const auto finished = sink.failed() ? tag_table::XlsxWriteResult{sink.fault(), 0} : writer.finish();
        if (finished.fault != tag_table::XlsxWriteFault::None) {
            printTo(err, "tarnovel-cli: %s\n", workbookWriteFaultText(finished, workbookOut).c_str());
            return kIoFailure;
        }
    }
    return FailureTally(done.rows, done.failed, "row " + std::to_string(done.firstFailedLine))
        .finish(err, "rows");
}

} // namespace tarnovel::cli
