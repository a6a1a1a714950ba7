// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "live_read/read_log.h"
#include "plc_link/link_settings.h"
#include "tag_table/kept_workbook.h"
#include "windows/table/live_reader.h"
#include "windows/table/table_cells.h"
#include "windows/table/table_saving.h"

#include <QString>

#include <cstddef>
#include <vector>

// The 点表 window's words for its files and its reads: what failed to open
// or to save, what it asks before a save, and how a read goes.
namespace tarnovel::words {

// The path as the system writes it.
QString shownName(const QString &path);
// Why a table file could not be opened.
QString loadFailureText(const CellsRead &read, const QString &path);
// Why a save of `source` to `target` failed; empty for none or a cancelled one.
QString saveFailureText(const SaveOutcome &outcome, const QString &source, const QString &target);
// Why a workbook cannot be kept whole, as a clause.
QString keptFaultText(tag_table::KeptFault fault);
// The file lines of `rows`, the first few named.
QString namedLines(const TableCells &cells, const std::vector<std::size_t> &rows);

// Closing the window while a save runs.
QString closeWhileSavingQuestion(const QString &target);
// A workbook to keep whole that is gone: save the sheet alone?
QString sourceGoneQuestion(const QString &source, const QString &target);
// A workbook saved over itself that cannot be kept whole.
QString notKeptInPlaceText(const QString &target, tag_table::KeptFault fault);
// A workbook that cannot be kept whole: save the sheet alone?
QString notKeptQuestion(const QString &source, tag_table::KeptFault fault, const QString &target);
// The results added to the workbook itself, `columns` of them beside `sheet`.
QString keepInPlaceQuestion(const QString &target, const QString &sheet, std::size_t columns);
// The converted table saved over the table itself.
QString overwriteQuestion(const QString &target);
// A CSV whose Modbus references in `rows` Excel would rewrite.
QString excelChangesQuestion(const TableCells &cells, const std::vector<std::size_t> &rows);
// After the status: the save went well.
QString savedNote(const QString &target);
// A CSV without a BOM that Excel shows garbled; `choice` is the save dialog's for one with it.
QString garbledCsvNote(const QString &choice);
// After the status: the save was cancelled.
QString saveCancelledNote(const QString &target);

// A round read over `link`, the `rounds`th of its read; `linked`, a round
// of the read has been answered.
QString roundText(const LiveRound &round, bool linked, std::size_t rounds, const plc::LinkSettings &link);
// Why 记录 stopped, after the live status.
QString logStopNote(live::LogError error);

} // namespace tarnovel::words
