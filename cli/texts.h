// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_sim/sim_server.h"
#include "plc_sim/sim_slave.h"
#include "plc_sim/slave_setup.h"
#include "plc_sim/value_encoding.h"
#include "plc_sim/value_generator.h"
#include "tag_table/english_wording.h"
#include "tag_table/sheet_converter.h"
#include "tag_table/table_columns.h"
#include "tag_table/xlsx_reader.h"
#include "tag_table/xlsx_writer.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The command line's own English messages.
namespace tarnovel::cli {

using tag_table::EnglishWording;
using tag_table::tooLongText;
using tag_table::unknownTypeText;

// Why a tag table's header cannot be used, as one line without the program's name.
std::string tableFaultText(const tag_table::HeaderFault &fault);

// The note that the workbook's first sheets, `empty`, hold no cell, and
// that the sheet `used` is read instead.
std::string emptySheetsText(const std::vector<std::string> &empty, const std::string &used);

// Why the workbook `path` cannot be read, as one line without the program's
// name; `sheets` are the sheets it has, named when the one asked for is not
// among them.
std::string workbookFaultText(const tag_table::XlsxReadResult &read, const std::string &path,
                              const std::string &asked, const std::vector<std::string> &sheets);

// Why a CSV table's cell on `line` cannot go into a workbook.
std::string cellFaultText(tag_table::CellFault fault, std::size_t line);

// Why the workbook `path` cannot be written.
std::string workbookWriteFaultText(const tag_table::XlsxWriteResult &result, const std::string &path);

// The warning for a CSV file written without a BOM that holds non-ASCII text.
std::string garbledCsvText(const std::string &path);

// What a person typing addresses at a terminal is told; `help` is the help
// command that says more.
std::string typingHintText(std::string_view help);

// Why --start names no holding area for the family.
std::string startFailureText(Failure failure, bool tia);

// Why the simulator's setup cannot be served, naming the option to change.
std::string setupFailureText(sim::SetupFailure failure, const sim::SlaveSetup &setup);

// Why `value` is no value of `type`.
std::string valueFailureText(sim::ValueFailure failure, DataType type);

// Why a generator's text reads as none.
std::string generatorFailureText(sim::GeneratorFailure failure);

// Why serving on `where` (an address and port, or a device) could not start.
std::string serveErrorText(const sim::ServeError &error, const std::string &where);

// A slave exception as a log shows it: "exception 02 (illegal data address)".
std::string exceptionText(sim::SlaveException exception);

// What standard input in UTF-16 gets.
inline constexpr const char *kUtf16InputText =
    "the input is UTF-16 (it starts with a UTF-16 byte order mark); save it as UTF-8";

} // namespace tarnovel::cli
