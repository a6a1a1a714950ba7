// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_read/read_log.h"

#include "live_read/local_time.h"
#include "live_read/read_failure_text.h"
#include "tag_table/english_wording.h"
#include "tag_table/saved_file.h"

#include <cerrno>

namespace tarnovel::live {

ReadCells readTagCells(tag_table::RowCells &cells, std::string_view input,
                       const AddressConversion &conversion, const ModbusSettings &settings,
                       const TagReading &reading, const plc::LinkSettings &link, TimeStyle style) {
    cells.fill(input, conversion, settings);
    ReadCells read;
    read.time = localTimeText(reading.at, style);
    read.value = reading.value;
    if (!read.value) {
        cells.setError(notReadText(reading, conversion.location.table, link));
    }
    return read;
}

void appendReadHeader(tag_table::CsvRows &rows, const std::vector<std::size_t> &columns,
                      std::string_view time, std::span<const std::string> tableHeader) {
    for (const std::string &cell : tableHeader) {
        rows.cell(cell);
    }
    for (const std::size_t column : columns) {
        rows.cell(readColumnHeading(column, time));
    }
    rows.endRecord();
}

void appendReadRecord(tag_table::CsvRows &rows, const std::vector<std::size_t> &columns,
                      const tag_table::RowCells &cells, const ReadCells &read,
                      std::span<const std::string> tableCells, std::size_t width) {
    for (const std::string &cell : tableCells) {
        rows.cell(cell);
    }
    for (std::size_t blank = tableCells.size(); blank < width; ++blank) {
        rows.cell({});
    }
    for (const std::size_t column : columns) {
        if (column < tag_table::kColumns.size()) {
            rows.cell(cells[column]);
        } else {
            rows.cell(readCellText(column, cells, read));
        }
    }
    rows.endRecord();
}

// The log's file, written without a stream buffer of its own: the
// OutputBuffer in front of it already holds a round.
class RoundLog::FileTarget final : public tag_table::ByteTarget {
  public:
    explicit FileTarget(const std::string &utf8Path) : m_file(tag_table::openFile(utf8Path, "ab")) {
        if (m_file != nullptr) {
            std::setvbuf(m_file, nullptr, _IONBF, 0);
        }
    }
    FileTarget(const FileTarget &) = delete;
    FileTarget &operator=(const FileTarget &) = delete;
    ~FileTarget() override {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }

    std::FILE *file() const { return m_file; }
    bool empty() const { return std::fseek(m_file, 0, SEEK_END) == 0 && std::ftell(m_file) == 0; }

    bool write(std::string_view bytes) override {
        errno = 0;
        return std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
    }
    bool flush() override {
        errno = 0;
        return std::fflush(m_file) == 0;
    }

  private:
    std::FILE *m_file;
};

RoundLog::RoundLog(const std::string &utf8Path, std::vector<LoggedTag> tags, ModbusSettings settings,
                   plc::LinkSettings link, LogHeading heading)
    : m_tags(std::move(tags)), m_settings(settings), m_link(std::move(link)), m_heading(std::move(heading)),
      m_columns(defaultReadColumns(false, true)), m_width(m_heading.tableHeader.size()),
      m_file(std::make_unique<FileTarget>(utf8Path)) {
    if (m_file->file() == nullptr) {
        m_error = LogError::CannotOpen;
        m_systemError = errno != 0 ? errno : EIO;
        return;
    }
    m_out = std::make_unique<tag_table::OutputBuffer>(*m_file);
    m_headerDue = m_file->empty();
}

RoundLog::~RoundLog() {
    // The buffer goes before its file: it has nothing left to write, as
    // every round is flushed.
    m_out.reset();
}

LogError RoundLog::append(const std::vector<TagReading> &readings) {
    if (m_error != LogError::None) {
        return m_error;
    }
    const tag_table::EnglishWording wording;
    tag_table::RowCells cells(wording);
    tag_table::CsvRows rows(*m_out);
    if (m_headerDue) {
        if (m_heading.byteOrderMark) {
            m_out->append("\xEF\xBB\xBF");
        }
        // The offset of the first round: a log that runs into another
        // offset, as summer time begins, keeps its header's.
        const auto at = readings.empty() ? std::chrono::system_clock::now() : readings.front().at;
        appendReadHeader(rows, m_columns, timeHeading(m_heading.timeName, m_heading.time, at),
                         m_heading.tableHeader);
        m_headerDue = false;
    }
    for (std::size_t tag = 0; tag < m_tags.size() && tag < readings.size(); ++tag) {
        const LoggedTag &logged = m_tags[tag];
        const ReadCells read = readTagCells(cells, logged.input, logged.conversion, m_settings, readings[tag],
                                            m_link, m_heading.time);
        appendReadRecord(rows, m_columns, cells, read, logged.cells, m_width);
    }
    m_out->flush();
    check();
    return m_error;
}

void RoundLog::check() {
    if (m_out->failed()) {
        m_systemError = m_out->error();
        m_error = m_systemError == ENOSPC ? LogError::DiskFull : LogError::WriteFailed;
    }
}

} // namespace tarnovel::live
