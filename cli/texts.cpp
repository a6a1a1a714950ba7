// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/texts.h"

#include "cli/convert_command.h"
#include "conversion/number_text.h"
#include "tag_table/printable.h"

#include <cstring>
#include <system_error>

namespace tarnovel::cli {

using tag_table::printable;

namespace {

// Names as "a", "b", ...: each cut to 40 bytes, the list to about 300.
std::string quotedNames(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) {
        text += (text.empty() ? "\"" : ", \"") + printable(tag_table::utf8Head(trimBlanks(name), 40)) + "\"";
        if (text.size() > 300) {
            text += ", ...";
            break;
        }
    }
    return text;
}

} // namespace

std::string garbledCsvText(const std::string &path) {
    return "warning: " + printable(path) +
           " holds non-ASCII text without a BOM; Excel on Chinese Windows shows it garbled; add --bom";
}

std::string typingHintText(std::string_view help) {
    return std::string("type one address a line, end with ") + kEndOfInput +
           "; or give the addresses as arguments (" + std::string(help) + ")";
}

std::string tableFaultText(const tag_table::HeaderFault &fault) {
    using tag_table::TableFault;
    const std::string column = printable(fault.column);
    switch (fault.fault) {
    case TableFault::NoHeader:
        return "the tag table is empty: it has no header row";
    case TableFault::DuplicateName:
        return "the tag table has more than one column \"" + column +
               "\": give the one you mean by its number, as --column 2";
    case TableFault::BeyondColumns:
        return "the tag table has " + std::to_string(fault.names.size()) +
               (fault.names.size() == 1 ? " column" : " columns") + ": there is no column " + column;
    case TableFault::Zip:
        return "the tag table is a zip archive, as an Excel workbook (.xlsx) is, not CSV text: save it from "
               "Excel as \"CSV UTF-8\"";
    case TableFault::Utf16:
        return "the tag table is UTF-16 text, as Excel saves \"Unicode text\": save it as \"CSV UTF-8\"";
    case TableFault::Binary:
        return "the tag table is not text: it holds NUL or control bytes";
    case TableFault::OldWorkbook:
        return "the tag table is an Excel 97-2003 workbook (.xls), which is not read: open it in Excel and "
               "save "
               "it as an Excel workbook (.xlsx)";
    case TableFault::Image:
        return "the tag table is not text: it is an image (PNG, JPEG or GIF)";
    case TableFault::Program:
        return "the tag table is not text: it is a program";
    case TableFault::Pdf:
        return "the tag table is not text: it is a PDF document; export the table as CSV or .xlsx";
    case TableFault::NoColumn:
        break;
    }
    return "the tag table has no column \"" + column + "\"; its columns are " + quotedNames(fault.names);
}

std::string emptySheetsText(const std::vector<std::string> &empty, const std::string &used) {
    return (empty.size() == 1 ? "sheet " + quotedNames(empty) + " is empty"
                              : "sheets " + quotedNames(empty) + " are empty") +
           "; using sheet " + quotedNames({used});
}

std::string workbookFaultText(const tag_table::XlsxReadResult &read, const std::string &path,
                              const std::string &asked, const std::vector<std::string> &sheets) {
    using tag_table::XlsxFault;
    const std::string file = printable(path);
    const std::string sheet = "sheet \"" + printable(read.sheet) + "\"";
    const std::string where = read.row > 0 ? " at row " + std::to_string(read.row) + " of " + sheet : "";
    switch (read.fault) {
    case XlsxFault::CannotOpen:
        return "cannot open " + file + ": " + std::strerror(read.error);
    case XlsxFault::NotZip:
        return file + " is no Excel workbook: it starts as a zip archive does, but is damaged or cut short";
    case XlsxFault::NoWorkbook:
        return file + " is a zip archive but no Excel workbook (.xlsx): it lacks the workbook's parts";
    case XlsxFault::NoSheet:
        return read.sheet.empty() ? "the workbook " + file + " has no worksheet"
                                  : "the workbook " + file + " lacks the part that holds its " + sheet;
    case XlsxFault::UnknownSheet:
        return "the workbook has no sheet \"" + printable(asked) + "\"; its sheets are " +
               quotedNames(sheets);
    case XlsxFault::Malformed:
        return "the workbook " + file + " is damaged" + (where.empty() ? ": a part cannot be read" : where);
    case XlsxFault::Bomb:
        return "the workbook " + file + " inflates far beyond its size, as a zip bomb does: refused";
    case XlsxFault::CellTooLong:
        return "the workbook " + file + " has a cell longer than Excel's 32767 characters" + where;
    case XlsxFault::Cancelled:
    case XlsxFault::None:
        break;
    }
    return {};
}

std::string cellFaultText(tag_table::CellFault fault, std::size_t line) {
    const std::string where = "line " + std::to_string(line) + " of the tag table";
    return fault == tag_table::CellFault::TooLong
               ? where + " has a cell longer than 4096 bytes, which a workbook is not given"
               : where + " has a cell that is not text in the table's encoding, which a workbook cannot hold";
}

std::string workbookWriteFaultText(const tag_table::XlsxWriteResult &result, const std::string &path) {
    using tag_table::XlsxWriteFault;
    const std::string file = printable(path);
    switch (result.fault) {
    case XlsxWriteFault::BadSheetName:
        return "cannot write " + file + ": Excel refuses the sheet's name";
    case XlsxWriteFault::RowOrder:
    case XlsxWriteFault::BeyondColumns:
        return "cannot write " + file + ": the table reaches past Excel's last row or column";
    case XlsxWriteFault::CellTooLong:
        return "cannot write " + file + ": a cell is longer than Excel's 32767 characters";
    case XlsxWriteFault::BadNumber:
        return "cannot write " + file + ": a number cell holds no finite number";
    case XlsxWriteFault::CannotWrite:
        return "cannot write " + file +
               (result.error != 0 ? ": " + std::string(std::strerror(result.error)) : "");
    case XlsxWriteFault::CannotReplace:
        return "cannot replace " + file + ": " + std::system_category().message(result.error);
    case XlsxWriteFault::Finished:
    case XlsxWriteFault::None:
        break;
    }
    return {};
}

std::string startFailureText(Failure failure, bool tia) {
    if (!tia) {
        return failure == Failure::NumberTooLarge ? "--start: past VB4294967295, the last V byte number"
                                                  : "--start takes a V byte number, as 100 or VB100";
    }
    if (failure == Failure::OtherFamily) {
        return "--start: an S7-200 start address; the S7-1200/1500 take MB_HOLD_REG's first word";
    }
    return "--start takes MB_HOLD_REG's first word, as DB10.DBW0 or MW100, or its pointer, as "
           "P#DB10.DBX0.0 WORD 100";
}

} // namespace tarnovel::cli

namespace tarnovel::cli {

std::string setupFailureText(sim::SetupFailure failure, const sim::SlaveSetup &setup) {
    const sim::SlaveSetup whole = sim::defaultSetup(setup.address.family);
    const std::string family(tag_table::familyText(setup.address.family));
    switch (failure) {
    case sim::SetupFailure::IqPastFamily:
        return "--max-iq " + std::to_string(setup.maxIq) + ": the " + family + " serves at most " +
               std::to_string(whole.maxIq) + " I and Q bits";
    case sim::SetupFailure::AiPastFamily:
        return "--max-ai " + std::to_string(setup.maxAi) + ": the " + family + " serves at most " +
               std::to_string(whole.maxAi) + " input registers";
    case sim::SetupFailure::HoldPastFamily:
        return "--max-hold " + std::to_string(setup.maxHold) +
               (setup.address.holdOffset != 0
                    ? " with --hold-offset " + std::to_string(setup.address.holdOffset)
                    : std::string()) +
               ": the holding registers would pass protocol address 65535";
    case sim::SetupFailure::HoldPastVMemory:
        return "--max-hold " + std::to_string(setup.maxHold) + " from VB" +
               std::to_string(setup.address.start) + ": the " + family +
               "'s largest CPU ends its V memory at VB" +
               std::to_string(familyMap(setup.address.family).lastVByte) + " (at most " +
               std::to_string(sim::defaultSetup(setup.address).maxHold) + " words from there)";
    case sim::SetupFailure::UnitOutOfRange:
        return "--unit takes 0 (answer every unit) to 247";
    case sim::SetupFailure::NoHoldArea:
        break;
    }
    return "the " + family +
           " serves holding registers from MB_HOLD_REG: give its area with --start, as "
           "--start DB10.DBW0, or --max-hold 0 for none";
}

std::string valueFailureText(sim::ValueFailure failure, DataType type) {
    const std::string name(typeName(type));
    switch (failure) {
    case sim::ValueFailure::NotANumber:
        return "no " + name + " value" +
               (type == DataType::Real || type == DataType::LReal ? std::string()
                                                                  : std::string(": a whole number"));
    case sim::ValueFailure::OutOfRange:
        return "out of range for " + name;
    case sim::ValueFailure::NotABool:
        break;
    }
    return "a BOOL is 0, 1, true, false, on or off";
}

std::string generatorFailureText(sim::GeneratorFailure failure) {
    switch (failure) {
    case sim::GeneratorFailure::UnknownWave:
        return "no such generator: ramp(lo,hi,period), sine(lo,hi,period), toggle(period) or "
               "count(step,period)";
    case sim::GeneratorFailure::WrongArguments:
        return "wrong arguments: ramp(lo,hi,period), sine(lo,hi,period), toggle(period) or "
               "count(step,period), "
               "with numbers";
    case sim::GeneratorFailure::BadPeriod:
        return "a period is above 0 and has its unit: 500ms, 10s, 1min";
    case sim::GeneratorFailure::EmptyRange:
        break;
    }
    return "hi must be above lo, as in ramp(0,100,10s)";
}

std::string serveErrorText(const sim::ServeError &error, const std::string &where) {
    const std::string cannot = "cannot listen on " + printable(where) + ": ";
    switch (error.failure) {
    case sim::ServeFailure::AddressInUse:
        return cannot + "the port is in use, by another program or simulator; give another, as --tcp 1503";
    case sim::ServeFailure::PortNeedsRights:
        return cannot + "ports below 1024 need administrator rights; give another, as --tcp 1502, and "
                        "set the HMI to it";
    case sim::ServeFailure::BadHost:
        return cannot + "the host is no address of this machine; give one of its own, as 127.0.0.1";
    case sim::ServeFailure::CannotListen:
        return cannot + std::system_category().message(error.error);
    case sim::ServeFailure::CannotOpenDevice:
        break;
    }
    return "cannot open " + printable(where) + ": " + std::system_category().message(error.error);
}

std::string exceptionText(sim::SlaveException exception) {
    switch (exception) {
    case sim::SlaveException::IllegalFunction:
        return "exception 01 (illegal function)";
    case sim::SlaveException::IllegalAddress:
        return "exception 02 (illegal data address)";
    case sim::SlaveException::IllegalValue:
        break;
    }
    return "exception 03 (illegal data value)";
}

} // namespace tarnovel::cli
