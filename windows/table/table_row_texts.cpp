// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/table_row_texts.h"

#include "conversion/data_type.h"
#include "conversion/number_text.h"
#include "tag_table/printable.h"
#include "tag_table/tag_row.h"
#include "tag_table/text_encoding.h"
#include "windows/common/location_words.h"
#include "windows/common/work_control.h"
#include "windows/table/excel_reading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace tarnovel {
namespace {

using tag_table::TableColumns;
using tag_table::TagTableReader;

TagTableReader::Record headerRecord(const TableCells &cells) {
    return TagTableReader::Record{cells.header(),    cells.header().size(), false, 1, 0,
                                  cells.delimiter(), cells.encoding()};
}

// The name tarnovel-cli finds `column` by, or its number.
std::string columnOption(const TableCells &cells, std::size_t column, bool type, std::size_t address) {
    const std::string name =
        tag_table::tableTextToUtf8(cells.header()[column], cells.encoding()).value_or(std::string());
    if (!trimBlanks(name).empty()) {
        tag_table::TagTableOptions probe;
        probe.guessTypeColumn = false;
        probe.column = type ? std::to_string(address + 1) : name;
        if (type) {
            probe.typeColumn = name;
        }
        TableColumns columns(probe);
        columns.findIn(headerRecord(cells));
        const auto wanted = columns.wanted();
        if (columns.state() == TableColumns::State::Found && wanted.size() > (type ? 1U : 0U) &&
            wanted[type ? 1 : 0] == column) {
            return name;
        }
    }
    return std::to_string(column + 1);
}

} // namespace

QString cellText(std::string_view cell, const std::string &encoding) {
    if (tag_table::isPlain(cell)) {
        return QString::fromLatin1(cell.data(), static_cast<qsizetype>(cell.size()));
    }
    return QString::fromStdString(tag_table::cellToUtf8(cell, encoding).value_or(tag_table::printable(cell)));
}

TableRowTexts::TableRowTexts(std::shared_ptr<const TableCells> cells, const TableSetup &setup)
    : m_cells(std::move(cells)), m_setup(setup), m_rowCells(m_wording) {
    m_options.column = columnOption(*m_cells, setup.addressColumn, false, 0);
    m_options.guessTypeColumn = false; // the setup's own, guessed or chosen
    if (setup.typeColumn) {
        m_options.typeColumn = columnOption(*m_cells, *setup.typeColumn, true, setup.addressColumn);
    }
    m_columns.emplace(m_options);
    m_columns->findIn(headerRecord(*m_cells));
}

QString TableRowTexts::heading(std::size_t column) const {
    if (column < fileColumns()) {
        return cellText(m_cells->header()[column], m_cells->encoding()).trimmed();
    }
    return QString::fromUtf8(kResultHeadings[column - fileColumns()]);
}

void TableRowTexts::fill(std::size_t row) {
    if (m_filled == row) {
        return;
    }
    m_filled = row;
    m_conversion.reset();
    m_type.reset();
    m_input.clear();
    m_record[0] = m_cells->cell(row, m_setup.addressColumn);
    m_record[1] = m_setup.typeColumn ? m_cells->cell(row, *m_setup.typeColumn) : std::string_view();
    const TagTableReader::Record record{m_record,
                                        m_cells->cellCount(row),
                                        m_cells->blank(row),
                                        m_cells->line(row),
                                        m_cells->unclosedQuoteLine(row),
                                        m_cells->delimiter(),
                                        m_cells->encoding(),
                                        m_cells->foreign(row)};
    TableColumns::Row judged;
    judged.kind = TableColumns::Row::Kind::Blank; // no row is judged without its columns
    if (m_columns->state() == TableColumns::State::Found) {
        judged = m_columns->rowOf(record);
    }
    const auto note = [this](tag_table::RowNote kind, std::string_view detail) {
        return m_wording.rowNote(kind, detail);
    };
    if (judged.kind == TableColumns::Row::Kind::Empty && m_cells->uncached(row, m_setup.addressColumn)) {
        m_rowCells.fillWarning(note(tag_table::RowNote::NoCachedValue, {}));
        m_status = RowStatus::Warning;
        return;
    }
    if (judged.kind == TableColumns::Row::Kind::Blank || judged.kind == TableColumns::Row::Kind::Empty) {
        m_status = judged.kind == TableColumns::Row::Kind::Blank ? RowStatus::Blank : RowStatus::Empty;
        return;
    }
    const auto tag = tag_table::convertRow(judged, m_setup.settings);
    if (tag.fault != tag_table::RowFault::None) {
        m_rowCells.fillError(
            tag.input, m_wording.rowFault(tag.fault, judged.quoteLine, judged.typeCell, m_options.column));
    } else {
        m_rowCells.fill(tag.input, tag.conversion, m_setup.settings);
        if (judged.foreign) {
            m_rowCells.addWarning(m_wording.rowNote(tag_table::RowNote::ForeignText, m_cells->encoding()));
        }
        if (m_setup.typeColumn && m_cells->uncached(row, *m_setup.typeColumn)) {
            m_rowCells.addWarning(note(tag_table::RowNote::NoCachedValue, {}));
        }
        if (m_cells->mayHaveLostAZero(row, m_setup.addressColumn)) {
            m_rowCells.addWarning(m_wording.rowNote(tag_table::RowNote::ExcelNumber, trimBlanks(tag.input)));
        }
        if (const auto *conversion = std::get_if<AddressConversion>(&tag.conversion)) {
            m_conversion = *conversion;
            m_type = tag.type;
            m_input = cellText(tag.input, m_cells->encoding()).toStdString();
        }
    }
    m_status = m_rowCells.failed()                        ? RowStatus::Error
               : !m_rowCells[tag_table::kWarning].empty() ? RowStatus::Warning
                                                          : RowStatus::Converted;
}

const std::optional<AddressConversion> &TableRowTexts::conversion(std::size_t row) {
    fill(row);
    return m_conversion;
}

const std::string &TableRowTexts::input(std::size_t row) {
    fill(row);
    return m_input;
}

std::optional<DataType> TableRowTexts::type(std::size_t row) {
    fill(row);
    return m_type;
}

std::uint8_t TableRowTexts::judge(std::size_t row) {
    fill(row);
    auto judged = static_cast<std::uint8_t>(m_status);
    if (m_conversion && (excelWouldChange(m_rowCells[tag_table::kReference]) ||
                         excelWouldChange(m_rowCells[tag_table::kReference6]))) {
        judged |= kExcelChanges;
    }
    return judged;
}

QString TableRowTexts::text(std::size_t row, std::size_t column) {
    if (column < fileColumns()) {
        return cellText(m_cells->cell(row, column), m_cells->encoding());
    }
    fill(row);
    if (m_status == RowStatus::Blank || m_status == RowStatus::Empty) {
        return {};
    }
    const auto cell = [this](tag_table::Column name) {
        return QString::fromStdString(std::string(m_rowCells[name]));
    };
    if (column - fileColumns() >= kShownColumns.size()) {
        return {};
    }
    switch (const tag_table::Column shown = kShownColumns[column - fileColumns()]) {
    case tag_table::kTable:
        return m_conversion ? words::tableName(m_conversion->location.table) : QString();
    case tag_table::kByte:
        if (m_conversion && m_conversion->location.half != ByteHalf::None) {
            return m_conversion->location.half == ByteHalf::High ? QStringLiteral("高字节")
                                                                 : QStringLiteral("低字节");
        }
        return {};
    case tag_table::kReadFc:
        return m_conversion ? words::functionCodes(m_conversion->location.table) : QString();
    case tag_table::kWarning:
        return m_status == RowStatus::Error ? cell(tag_table::kError) : cell(tag_table::kWarning);
    default:
        return cell(shown);
    }
}

QString TableRowTexts::lookupAddress(std::size_t row) {
    fill(row);
    if (m_conversion) {
        return QString::fromStdString(plcText(m_conversion->plc, m_setup.settings.family));
    }
    return cellText(trimBlanks(m_cells->cell(row, m_setup.addressColumn)), m_cells->encoding());
}

std::size_t guessAddressColumn(const TableCells &cells, const ModbusSettings &settings) {
    // TIA Portal's tag export: its absolute addresses, which tags in another
    // memory than MB_HOLD_REG's would leave out of the count below.
    for (std::size_t column = 0; column < cells.header().size(); ++column) {
        if (equalsIgnoringCase(trimBlanks(cells.header()[column]), "logical address")) {
            return column;
        }
    }
    constexpr std::size_t kSampled = 2000;
    std::vector<std::size_t> hits(cells.header().size());
    std::size_t sampled = 0;
    for (std::size_t row = 0; row < cells.rowCount() && sampled < kSampled; ++row) {
        if (cells.blank(row)) {
            continue;
        }
        ++sampled;
        for (std::size_t column = 0; column < hits.size(); ++column) {
            const auto cell = cells.cell(row, column);
            if (cell.size() > tag_table::kLongestAddress || trimBlanks(cell).empty()) {
                continue;
            }
            // Decoded as rowOf decodes it, so that ＶＷ１００ in a GBK table counts.
            const auto text = tag_table::needsDecoding(cell, cells.encoding())
                                  ? tag_table::cellToUtf8(cell, cells.encoding()).value_or(std::string())
                                  : std::string(cell);
            const auto tag = tag_table::convertText(text, std::nullopt, settings);
            hits[column] += tag.fault == tag_table::RowFault::None && !failureOf(tag.conversion) ? 1 : 0;
        }
    }
    return hits.empty() ? 0
                        : static_cast<std::size_t>(std::max_element(hits.begin(), hits.end()) - hits.begin());
}

std::optional<std::size_t> guessTypeColumnFromCells(const TableCells &cells, std::size_t address) {
    constexpr std::size_t kSampled = 2000;
    const std::size_t columns = cells.header().size();
    std::vector<std::size_t> types(columns);
    std::vector<bool> other(columns);
    std::size_t sampled = 0;
    for (std::size_t row = 0; row < cells.rowCount() && sampled < kSampled; ++row) {
        if (cells.blank(row)) {
            continue;
        }
        ++sampled;
        for (std::size_t column = 0; column < columns; ++column) {
            const auto cell = trimBlanks(cells.cell(row, column));
            if (cell.empty() || other[column]) {
                continue;
            }
            if (parseDataType(cell)) {
                ++types[column];
            } else {
                other[column] = true;
            }
        }
    }
    for (std::size_t column = 0; column < columns; ++column) {
        if (column != address && types[column] > 0 && !other[column]) {
            return column;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> guessNameColumn(const TableCells &cells, std::size_t address,
                                           std::optional<std::size_t> type) {
    static const QStringList kNames = {
        QStringLiteral("名称"),     QStringLiteral("名字"),    QStringLiteral("变量名"),
        QStringLiteral("变量名称"), QStringLiteral("符号"),    QStringLiteral("符号名"),
        QStringLiteral("标签"),     QStringLiteral("标签名"),  QStringLiteral("点名"),
        QStringLiteral("name"),     QStringLiteral("symbol"),  QStringLiteral("tag"),
        QStringLiteral("tag name"), QStringLiteral("tagname"), QStringLiteral("variable")};
    std::optional<std::size_t> first;
    for (std::size_t column = 0; column < cells.header().size(); ++column) {
        if (column == address || column == type) {
            continue;
        }
        if (kNames.contains(cellText(cells.header()[column], cells.encoding()).trimmed(),
                            Qt::CaseInsensitive)) {
            return column;
        }
        first = first.value_or(column);
    }
    return first;
}

std::vector<std::uint8_t> judgeRows(std::shared_ptr<const TableCells> cells, const TableSetup &setup,
                                    WorkControl &control) {
    const std::size_t rows = cells->rowCount();
    control.total = rows;
    std::vector<std::uint8_t> judged(rows);
    std::atomic<bool> stopped{false};
    // Rows are judged on their own: a big table's second half is judged on a
    // thread of its own, with texts of its own, while the first is.
    const auto judgeSpan = [&](std::size_t first, std::size_t last, bool reports) {
        TableRowTexts texts(cells, setup);
        for (std::size_t row = first; row < last; ++row) {
            if ((row & 4095) == 0) {
                if (control.cancelled) {
                    stopped = true;
                    return;
                }
                if (reports) {
                    control.done = (row - first) * rows / std::max<std::size_t>(last - first, 1);
                }
            }
            judged[row] = texts.judge(row);
        }
    };
    constexpr std::size_t kSplitFrom = 8192;
    if (rows < kSplitFrom || std::thread::hardware_concurrency() < 2) {
        judgeSpan(0, rows, true);
    } else {
        std::thread second(judgeSpan, rows / 2, rows, false);
        judgeSpan(0, rows / 2, true);
        second.join();
    }
    if (stopped) {
        judged.clear();
    }
    return judged;
}

namespace {

// Numbers before texts, numbers by value: 9 before 10.
struct SortKey {
    bool number = false;
    double value = 0;
    QString text;
};

SortKey sortKey(QString text) {
    SortKey key;
    key.value = text.toDouble(&key.number);
    key.number = key.number && std::isfinite(key.value);
    key.text = std::move(text);
    return key;
}

bool before(const SortKey &a, const SortKey &b) {
    if (a.number != b.number) {
        return a.number;
    }
    if (a.number && a.value != b.value) {
        return a.value < b.value;
    }
    return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
}

} // namespace

std::vector<std::uint32_t> orderRows(std::shared_ptr<const TableCells> cells, const TableSetup &setup,
                                     const std::vector<std::uint8_t> &judged, const RowOrder &order,
                                     WorkControl &control) {
    TableRowTexts texts(cells, setup);
    std::vector<std::uint32_t> rows;
    control.total = judged.size() * (order.sortColumn ? 2 : 1);
    const QString filter = order.filter.trimmed();
    for (std::size_t row = 0; row < judged.size(); ++row) {
        if ((row & 1023) == 0) {
            if (control.cancelled) {
                return {};
            }
            control.done = row;
        }
        const RowStatus status = statusOf(judged[row]);
        if (status == RowStatus::Blank || (order.errorsOnly && status != RowStatus::Error)) {
            continue;
        }
        bool shown = filter.isEmpty();
        for (std::size_t column = 0; !shown && column < texts.columnCount(); ++column) {
            shown = texts.text(row, column).contains(filter, Qt::CaseInsensitive);
        }
        if (shown) {
            rows.push_back(static_cast<std::uint32_t>(row));
        }
    }
    if (!order.sortColumn) {
        return rows;
    }
    std::vector<SortKey> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if ((i & 1023) == 0) {
            if (control.cancelled) {
                return {};
            }
            control.done = judged.size() + i;
        }
        keys[i] = sortKey(texts.text(rows[i], *order.sortColumn));
    }
    std::vector<std::uint32_t> index(rows.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        index[i] = static_cast<std::uint32_t>(i);
    }
    std::stable_sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
        return order.descending ? before(keys[b], keys[a]) : before(keys[a], keys[b]);
    });
    std::vector<std::uint32_t> sorted(rows.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        sorted[i] = rows[index[i]];
    }
    return sorted;
}

} // namespace tarnovel
