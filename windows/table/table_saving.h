// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "tag_table/row_cells.h"
#include "tag_table/table_columns.h"

#include <QDateTime>
#include <QString>

#include <cstdio>

namespace tarnovel {

class TableCells;
struct WorkControl;

// The source table as it was when opened: a save converts it again, so it
// must not have changed since.
struct SourceStamp {
    qint64 size = -1;
    QDateTime modified;
};
SourceStamp stampOf(const QString &path);

// Why a save left the target as it was.
enum class SaveFailure {
    None,             // saved: the target is the converted table
    SourceGone,       // the table opened is no longer there
    SourceChanged,    // the table opened was changed on disk since
    SourceUnreadable, // the table opened cannot be read again: error says why
    NotAFile,         // the target is a folder, a device or a pipe, which a save must not replace
    CannotCreate,     // no file can be made beside the target (a read-only folder): detail says why
    WriteFailed,      // a write failed, as on a full disk: error says why
    CommitFailed,     // the written file could not replace the target: detail says why
    CellUnfit,    // a CSV cell a workbook cannot hold as it is (not valid text, too long): line says where
    Cancelled,    // the user stopped it
    NotKeptWhole, // the workbook can no longer be kept whole: it was changed since it was checked
};

struct SaveOutcome {
    SaveFailure failure = SaveFailure::None;
    int error = 0;               // the system's error number, where it has one
    QString detail;              // the system's words, where it has no number
    std::size_t line = 0;        // for CellUnfit
    bool garbledInExcel = false; // a CSV saved with non-ASCII text and no BOM
};

// `source` converted as tarnovel-cli --csv writes it (a workbook's `sheet`,
// the first for an empty name, as the same table saved as CSV), with every result
// column in `wording` and headed by it, into a temporary file beside `target` that then
// replaces it: a failed save leaves the target whole. `bom`: as with --bom.
// `held`, the table as the window holds it, is saved instead of a source
// that is gone: its cells as they were read, as CSV records (commas, CRLF,
// UTF-8) rather than the file's own bytes.
SaveOutcome saveConvertedCsv(const QString &source, const std::string &sheet, const SourceStamp &stamp,
                             const tag_table::TagTableOptions &options, const ModbusSettings &settings,
                             const tag_table::ResultWording &wording, const QString &target,
                             WorkControl &control, bool bom = false, const TableCells *held = nullptr);

// A workbook's `sheet` converted into a copy of its own workbook that keeps
// every other part as it was, the result columns (every one, headed by
// `wording`) right of the sheet's used range; `target` may be
// `source`. The sheet is read twice: `control` shows both passes, and
// stops them.
SaveOutcome saveKeptXlsx(const QString &source, const std::string &sheet, const SourceStamp &stamp,
                         const tag_table::TagTableOptions &options, const ModbusSettings &settings,
                         const tag_table::ResultWording &wording, const QString &target,
                         WorkControl &control);

// The same as a workbook of one sheet: the table's cells where they were,
// with their kinds, then every result column as text. From `held`, for a
// source that is gone, a workbook's cells are text but for the numbers that
// were marked.
SaveOutcome saveConvertedXlsx(const QString &source, const std::string &sheet, const SourceStamp &stamp,
                              const tag_table::TagTableOptions &options, const ModbusSettings &settings,
                              const tag_table::ResultWording &wording, const QString &target,
                              WorkControl &control, const TableCells *held = nullptr);

// The file opened for reading by its name, in any script on every system.
std::FILE *openForReading(const QString &path);

} // namespace tarnovel
