// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/table_cells.h"

#include "conversion/number_text.h"
#include "tag_table/tag_row.h"
#include "windows/common/work_control.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <QFile>
#include <QFileInfo>

namespace tarnovel {

void TableCells::setHeader(const std::vector<std::string> &cells, std::size_t count, std::size_t line,
                           char delimiter, std::string_view encoding) {
    m_header.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(count));
    m_headerLine = line;
    m_delimiter = delimiter;
    m_encoding = encoding;
    m_hasHeader = true;
}

bool TableCells::addRow(const std::vector<std::string> &cells, std::size_t count, std::size_t line,
                        bool blank, std::size_t unclosedQuoteLine, bool foreign) {
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        size += cells[i].size();
    }
    if (m_text.size() + size > kLimit || m_cellEnds.size() + count > kLimit || line > kLimit) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        m_text += cells[i];
        m_cellEnds.push_back(static_cast<std::uint32_t>(m_text.size()));
    }
    m_rowFirst.push_back(static_cast<std::uint32_t>(m_cellEnds.size()));
    m_lines.push_back(static_cast<std::uint32_t>(line));
    m_blank.push_back(blank);
    if (unclosedQuoteLine != 0) {
        m_unclosed.emplace_back(static_cast<std::uint32_t>(m_lines.size() - 1),
                                static_cast<std::uint32_t>(std::min(unclosedQuoteLine, kLimit)));
    }
    if (foreign) {
        m_foreign.push_back(static_cast<std::uint32_t>(m_lines.size() - 1));
    }
    return true;
}

void TableCells::reserveRows(std::size_t rows) {
    const std::size_t cellsPerRow = m_lines.empty() ? 1 : m_cellEnds.size() / m_lines.size() + 1;
    m_cellEnds.reserve(rows * cellsPerRow);
    m_rowFirst.reserve(rows + 1);
    m_lines.reserve(rows);
    m_blank.reserve(rows);
}

std::string_view TableCells::cell(std::size_t row, std::size_t column) const {
    if (column >= cellCount(row)) {
        return {};
    }
    const std::size_t index = m_rowFirst[row] + column;
    const std::size_t begin = index == 0 ? 0 : m_cellEnds[index - 1];
    return std::string_view(m_text).substr(begin, m_cellEnds[index] - begin);
}

std::size_t TableCells::unclosedQuoteLine(std::size_t row) const {
    const auto found = std::lower_bound(m_unclosed.begin(), m_unclosed.end(),
                                        std::make_pair(static_cast<std::uint32_t>(row), std::uint32_t(0)));
    return found != m_unclosed.end() && found->first == row ? found->second : 0;
}

bool TableCells::foreign(std::size_t row) const {
    return std::binary_search(m_foreign.begin(), m_foreign.end(), static_cast<std::uint32_t>(row));
}

namespace {

using CellList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

CellList::value_type cellKey(std::size_t row, std::size_t column) {
    return {static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column)};
}

} // namespace

void TableCells::markNumber(std::size_t row, std::size_t column) {
    m_numbers.push_back(cellKey(row, column));
}

bool TableCells::mayHaveLostAZero(std::size_t row, std::size_t column) const {
    return std::binary_search(m_numbers.begin(), m_numbers.end(), cellKey(row, column));
}

void TableCells::markUncached(std::size_t row, std::size_t column) {
    m_uncached.push_back(cellKey(row, column));
}

bool TableCells::uncached(std::size_t row, std::size_t column) const {
    return std::binary_search(m_uncached.begin(), m_uncached.end(), cellKey(row, column));
}

void TableCellsSink::record(const tag_table::TagTableReader::Record &record) {
    if (m_full) {
        return;
    }
    // As the converter does: records without cells before the header change nothing.
    if (!m_cells.hasHeader()) {
        if (!record.cells.empty()) {
            m_cells.setHeader(record.cells, record.cellCount, record.line, record.delimiter, record.encoding);
            // A column no header has: the converter then says what the file really is.
            tag_table::TagTableOptions probe;
            probe.column.assign(1, '\x01');
            tag_table::TableColumns columns(probe);
            columns.findIn(record);
            const auto fault = columns.fault().fault;
            if (columns.state() == tag_table::TableColumns::State::Missing && tag_table::isOtherFile(fault)) {
                m_textFault = fault;
            }
        }
        return;
    }
    m_full = !m_cells.addRow(record.cells, record.cellCount, record.line, record.blank,
                             record.unclosedQuoteLine, record.foreign);
}

CellsRead readCsvCells(const std::string &path, WorkControl &control) {
    CellsRead read;
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (info.isDir()) {
        read.failure = CellsFailure::Directory;
        return read;
    }
    QFile file(name);
    if (!info.exists()) {
        read.failure = CellsFailure::NotFound;
        return read;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        read.failure = CellsFailure::Unreadable;
        return read;
    }
    control.total = static_cast<std::uint64_t>(std::max<qint64>(file.size(), 0));
    read.cells.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(control.total, 1u << 30)));
    TableCellsSink sink(read.cells);
    tag_table::TagTableReader reader(sink);
    std::unique_ptr<char[]> buffer(new char[1 << 16]);
    while (true) {
        if (control.cancelled) {
            read.failure = CellsFailure::Cancelled;
            return read;
        }
        const qint64 got = file.read(buffer.get(), 1 << 16);
        if (got < 0) {
            read.failure = QFileInfo::exists(name) ? CellsFailure::Unreadable : CellsFailure::NotFound;
            return read;
        }
        if (got == 0) {
            break;
        }
        reader.feed(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
        if (control.done == 0 && control.total > 0) {
            // The first piece's rows tell how many the file holds, a tenth more for safety.
            const double share = static_cast<double>(got) / static_cast<double>(control.total);
            read.cells.reserveRows(
                static_cast<std::size_t>(static_cast<double>(read.cells.rowCount()) / share * 1.1));
        }
        control.done += static_cast<std::uint64_t>(got);
        if (sink.full()) {
            read.failure = CellsFailure::TooLarge;
            return read;
        }
        if (const auto fault = sink.textFault()) {
            read.failure = CellsFailure::NotText;
            read.textFault = *fault;
            return read;
        }
    }
    reader.finish();
    if (sink.full()) {
        read.failure = CellsFailure::TooLarge;
    } else if (const auto fault = sink.textFault()) {
        read.failure = CellsFailure::NotText;
        read.textFault = *fault;
    } else if (!read.cells.hasHeader()) {
        read.failure = CellsFailure::NoHeader;
    }
    return read;
}

CellsRead readWorkbookCells(const std::string &path, const std::string &sheet, WorkControl &control) {
    CellsRead read;
    read.sheets = tag_table::listXlsxSheets(path).names;
    read.sheet = sheet;
    std::vector<std::string> texts;
    const auto done = tag_table::readXlsxSheet(path, sheet, [&](const tag_table::XlsxRow &row) {
        control.total = row.bytes;
        control.done = row.bytesRead;
        texts.clear();
        for (const auto &cell : row.cells) {
            texts.resize(std::max(texts.size(), cell.column + 1));
            texts[cell.column] = cell.text;
        }
        const bool blank = row.uncachedFormulas.empty() &&
                           std::all_of(texts.begin(), texts.end(),
                                       [](const std::string &text) { return trimBlanks(text).empty(); });
        // As in a CSV table: blank rows before the header change nothing.
        if (!read.cells.hasHeader()) {
            if (!blank) {
                read.cells.setHeader(texts, texts.size(), row.number, ',');
            }
        } else if (!read.cells.addRow(texts, texts.size(), row.number, blank, 0)) {
            read.failure = CellsFailure::TooLarge;
        } else {
            for (const auto &cell : row.cells) {
                if (cell.kind == tag_table::XlsxCell::Kind::Number &&
                    tag_table::mayHaveLostAZero(cell.text)) {
                    read.cells.markNumber(read.cells.rowCount() - 1, cell.column);
                }
            }
            for (const std::size_t column : row.uncachedFormulas) {
                read.cells.markUncached(read.cells.rowCount() - 1, column);
            }
        }
        return !control.cancelled && read.failure == CellsFailure::None;
    });
    if (!done.sheet.empty()) {
        read.sheet = done.sheet;
    }
    if (control.cancelled) {
        read.failure = CellsFailure::Cancelled;
    } else if (done.fault == tag_table::XlsxFault::CannotOpen) {
        read.failure = QFileInfo::exists(QString::fromStdString(path)) ? CellsFailure::Unreadable
                                                                       : CellsFailure::NotFound;
    } else if (done.fault != tag_table::XlsxFault::None && done.fault != tag_table::XlsxFault::Cancelled) {
        read.failure = CellsFailure::Workbook;
        read.workbookFault = done.fault;
        read.workbookRow = done.row;
    } else if (read.failure == CellsFailure::None && !read.cells.hasHeader()) {
        read.failure = CellsFailure::NoHeader;
    }
    return read;
}

} // namespace tarnovel
