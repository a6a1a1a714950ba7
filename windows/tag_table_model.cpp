// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/tag_table_model.h"

#include <QColor>

namespace tarnovel {
namespace {

const QColor kErrorBackground(255, 200, 200);
const QColor kWarningBackground(255, 224, 150);

// A cell on one line of tab-separated text.
QString flat(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

// `judged` is indexed by file row, while `shown` lists the file rows on view, in view order.
// Everything changes between beginResetModel and endResetModel, so that no view asks for a row
// while the members belong to two different tables.
void TagTableModel::setTable(std::shared_ptr<const TableCells> cells, const TableSetup &setup,
                             std::vector<std::uint8_t> judged, std::vector<std::uint32_t> shown) {
    beginResetModel();
    m_cells = std::move(cells);
    m_setup = setup;
    // Built from m_cells, as the move above has emptied the parameter.
    m_texts = std::make_unique<TableRowTexts>(m_cells, setup);
    m_judged = std::move(judged);
    m_shown = std::move(shown);
    m_counts = {};
    // A Warning row counts as converted too; Blank and Empty rows skip the row count as well. One
    // Converted, one Warning, one Error and one Blank row give rows 3, converted 2, warnings 1,
    // errors 1.
    for (const std::uint8_t judged : m_judged) {
        switch (statusOf(judged)) {
        case RowStatus::Converted:
            ++m_counts.converted;
            break;
        case RowStatus::Warning:
            ++m_counts.converted;
            ++m_counts.warnings;
            break;
        case RowStatus::Error:
            ++m_counts.errors;
            break;
        case RowStatus::Blank:
        case RowStatus::Empty:
            continue;
        }
        ++m_counts.rows;
    }
    endResetModel();
}

// Changes only which rows are on view: m_counts stays, as it covers the whole table. The reset
// makes attached views drop their selection.
void TagTableModel::setShown(std::vector<std::uint32_t> shown) {
    beginResetModel();
    m_shown = std::move(shown);
    endResetModel();
}

void TagTableModel::clear() {
    beginResetModel();
    m_cells.reset();
    m_texts.reset();
    m_judged.clear();
    m_shown.clear();
    m_counts = {};
    endResetModel();
}

// Goes through m_judged rather than m_shown, so rows not on view are found too. The results are
// file rows, not view rows.
std::vector<std::size_t> TagTableModel::excelChangedRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < m_judged.size(); ++row) {
        if ((m_judged[row] & kExcelChanges) != 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

QString TagTableModel::lookupAddress(int shownRow) const {
    return m_texts->lookupAddress(fileRow(shownRow));
}

// A heading line, then a line for each row in the order given; no rows leave the headings alone.
// flat() keeps a tab or line break inside a cell from adding columns or lines.
QString TagTableModel::rowsText(const std::vector<int> &shownRows) const {
    QStringList headings;
    for (int column = 0; column < columnCount(); ++column) {
        headings << flat(m_texts->heading(static_cast<std::size_t>(column)));
    }
    QString text = headings.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const int row : shownRows) {
        for (int column = 0; column < columnCount(); ++column) {
            if (column > 0) {
                text += QLatin1Char('\t');
            }
            text += flat(m_texts->text(fileRow(row), static_cast<std::size_t>(column)));
        }
        text += QLatin1Char('\n');
    }
    return text;
}

int TagTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

// Zero without a table, which also keeps the loops in rowsText from using m_texts then.
int TagTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_texts ? 0 : static_cast<int>(m_texts->columnCount());
}

QVariant TagTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !m_texts) {
        return {};
    }
    // The index holds a position among the rows shown; m_judged and m_texts go by the file's row.
    const std::size_t row = fileRow(index.row());
    const RowStatus status = statusOf(m_judged[row]);
    switch (role) {
    case Qt::DisplayRole:
        return m_texts->text(row, static_cast<std::size_t>(index.column()));
    case Qt::ToolTipRole:
        // The reason, wherever the pointer rests on a marked row.
        if (status == RowStatus::Error || status == RowStatus::Warning) {
            // The converted columns come after the file's own, so with 5 file columns the hint is
            // column 5 + kHintColumn.
            return m_texts->text(row, m_texts->fileColumns() + kHintColumn);
        }
        return {};
    case Qt::BackgroundRole:
        if (status == RowStatus::Error) {
            return kErrorBackground;
        }
        if (status == RowStatus::Warning) {
            return kWarningBackground;
        }
        return {};
    default:
        return {};
    }
}

QVariant TagTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !m_texts) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return m_texts->heading(static_cast<std::size_t>(section));
    }
    // The row's line in the file, where the user looks for it.
    return static_cast<qulonglong>(m_cells->line(fileRow(section)));
}

} // namespace tarnovel
