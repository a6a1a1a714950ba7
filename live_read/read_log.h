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
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::live {

// The cells of a read tag: the converter's in `cells`, with a failed read's
// error, and the read's own (value, and time in `style`) as the result.
ReadCells readTagCells(tag_table::RowCells &cells, std::string_view input,
                       const AddressConversion &conversion, const ModbusSettings &settings,
                       const TagReading &reading, const plc::LinkSettings &link,
                       TimeStyle style = TimeStyle::Iso);

// A log of reads, whichever face writes it, has the table's own cells of a
// row first, as they came, then the read columns: tarnovel-cli read --csv
// appends to the table's records, the 点表 window's 记录 writes the cells.

// A read's CSV header: the table's own header cells, then the headings of
// `columns` (time's as `time`), one record.
void appendReadHeader(tag_table::CsvRows &rows, const std::vector<std::size_t> &columns,
                      std::string_view time = "time", std::span<const std::string> tableHeader = {});
// One read row: the table's own cells, as many as `width` at least, then
// the texts of `columns`, one record.
void appendReadRecord(tag_table::CsvRows &rows, const std::vector<std::size_t> &columns,
                      const tag_table::RowCells &cells, const ReadCells &read,
                      std::span<const std::string> tableCells = {}, std::size_t width = 0);

// Why a read log stopped taking rounds.
enum class LogError {
    None,        // every round so far is in the file
    CannotOpen,  // the file could not be opened or made for appending
    DiskFull,    // a write or flush found no room left on its disk (ENOSPC)
    WriteFailed, // another write or flush failed: a lost drive, no permission, too large a file
};

// One tag a read log writes a row for each round: its table row's own
// cells and what the converter's cells are made from.
struct LoggedTag {
    std::string input; // as given, UTF-8
    AddressConversion conversion;
    std::vector<std::string> cells; // the table's own cells of its row, UTF-8
};

// What a log's header says, in the words of the face that writes it, and
// how its times are written.
struct LogHeading {
    std::vector<std::string> tableHeader; // the table's own header cells, UTF-8
    std::string timeName = "time";
    TimeStyle time = TimeStyle::Iso;
    bool byteOrderMark = false; // a new file starts with UTF-8's mark, which Excel needs to read it so
};

// A log of polling rounds: every round's rows appended to a CSV file with
// the columns and cells of `tarnovel-cli read --csv --interval`, and
// flushed, so that a round is in the file as soon as it is read. A new or
// empty file gets the header line with the first round; an existing log is
// continued.
// After a failure nothing more is written.
class RoundLog {
  public:
    // `utf8Path` on every system.
    RoundLog(const std::string &utf8Path, std::vector<LoggedTag> tags, ModbusSettings settings,
             plc::LinkSettings link, LogHeading heading = {});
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
    LogHeading m_heading;
    std::vector<std::size_t> m_columns;
    std::size_t m_width = 0; // the table's own cells a row, at least
    std::unique_ptr<FileTarget> m_file;
    std::unique_ptr<tag_table::OutputBuffer> m_out;
    LogError m_error = LogError::None;
    int m_systemError = 0;
    bool m_headerDue = false; // the file was new or empty: the first round starts it
};

} // namespace tarnovel::live
