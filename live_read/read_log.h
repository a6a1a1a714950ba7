// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "live_read/read_columns.h"
#include "live_read/read_session.h"
#include "plc_link/link_settings.h"
#include "tag_table/csv_rows.h"
#include "tag_table/output_buffer.h"
#include "tag_table/row_cells.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::live {

// The cells of a read tag: the converter's in `cells`, with a failed read's
// error, and the read's own (value and time) as the result.
ReadCells readTagCells(tag_table::RowCells &cells, std::string_view input,
                       const AddressConversion &conversion, const ModbusSettings &settings,
                       const TagReading &reading, const plc::LinkSettings &link);

// A read's CSV header: the names of `columns`, one record.
void appendReadHeader(tag_table::CsvRows &rows, const std::vector<std::size_t> &columns);
// One read row: the texts of `columns`, one record.
void appendReadRecord(tag_table::CsvRows &rows, const std::vector<std::size_t> &columns,
                      const tag_table::RowCells &cells, const ReadCells &read);

// Why a read log stopped taking rounds.
enum class LogError {
    None,        // every round so far is in the file
    CannotOpen,  // the file could not be opened or made for appending
    DiskFull,    // a write or flush found no room left on its disk (ENOSPC)
    WriteFailed, // another write or flush failed: a lost drive, no permission, too large a file
};

// One tag a read log writes a row for each round: what the converter's
// cells are made from.
struct LoggedTag {
    std::string input; // as given, UTF-8
    AddressConversion conversion;
};

// A log of polling rounds: every round's rows appended to a CSV file with
// the columns and cells of `tarnovel-cli read --interval --format csv`, and
// flushed, so that a round is in the file as soon as it is read. A new or
// empty file gets the header line with the first round; an existing log is
// continued.
// After a failure nothing more is written.
class RoundLog {
  public:
    // `utf8Path` on every system.
    RoundLog(const std::string &utf8Path, std::vector<LoggedTag> tags, ModbusSettings settings,
             plc::LinkSettings link);
    RoundLog(const RoundLog &) = delete;
    RoundLog &operator=(const RoundLog &) = delete;
    ~RoundLog();

    // Appends a row per tag, `readings` in the tags' order, and flushes.
    LogError append(const std::vector<TagReading> &readings);
    // None while the log takes rounds.
    LogError error() const { return m_error; }
    // The system's error number of the failure, or 0.
    int systemError() const { return m_systemError; }

  private:
    class FileTarget;
    void check();

    std::vector<LoggedTag> m_tags;
    ModbusSettings m_settings;
    plc::LinkSettings m_link;
    std::vector<std::size_t> m_columns;
    std::unique_ptr<FileTarget> m_file;
    std::unique_ptr<tag_table::OutputBuffer> m_out;
    LogError m_error = LogError::None;
    int m_systemError = 0;
    bool m_headerDue = false; // the file was new or empty: the first round starts it
};

} // namespace tarnovel::live
