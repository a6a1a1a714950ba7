// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/column_layout.h"

#include "windows/common/stored_settings.h"
#include "windows/table/table_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>

namespace tarnovel {

ColumnLayout::ColumnLayout(QTableView *view, QSettings &settings)
    : m_view(view), m_frozen(new TableView(view)), m_settings(settings) {
    // The frozen columns are a second view over the same rows, laid on the
    // left of the first: the first scrolls under it.
    m_frozen->setObjectName(QStringLiteral("frozenColumns"));
    m_frozen->setModel(m_view->model());
    m_frozen->setSelectionModel(m_view->selectionModel());
    m_frozen->setSelectionBehavior(m_view->selectionBehavior());
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setWordWrap(false);
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->verticalHeader()->hide();
    m_frozen->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->horizontalHeader()->setSortIndicatorShown(true);
    m_frozen->horizontalHeader()->setSectionsClickable(true);
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid #a0a0a0; }"));
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->viewport()->stackUnder(m_frozen);
    m_frozen->hide();

    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) {
                if (frozen(column)) {
                    m_frozen->setColumnWidth(column, width);
                    placeFrozen();
                }
            });
    connect(m_view->verticalHeader(), &QHeaderView::geometriesChanged, this, &ColumnLayout::placeFrozen);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(m_view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                const QSignalBlocker blocker(m_frozen->horizontalHeader());
                m_frozen->horizontalHeader()->setSortIndicator(column, order);
            });
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, &ColumnLayout::sortFromFrozen);
    // The frozen cells act as the view's own: its menu and its double-click.
    m_frozen->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_frozen, &QTableView::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_frozen->indexAt(at);
        if (index.isValid()) {
            emit m_view->customContextMenuRequested(m_view->visualRect(index).center());
        }
    });
    connect(m_frozen, &QTableView::doubleClicked, m_view, &QTableView::doubleClicked);
    for (QHeaderView *header : {m_view->horizontalHeader(), m_frozen->horizontalHeader()}) {
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QHeaderView::customContextMenuRequested, this, [this, header](const QPoint &at) {
            QMenu *menu = headerMenu(m_view);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(header->mapToGlobal(at));
        });
    }
    m_view->installEventFilter(this);
}

ColumnLayout::~ColumnLayout() {
    remember();
}

void ColumnLayout::tableShown(const QString &key, const Columns &columns) {
    m_key = key;
    m_columns = columns;
    m_liveShown = false;
    QHeaderView *header = m_view->horizontalHeader();
    const int count = header->count();
    // Frozen columns first in their own order, then the rest as the file has them.
    int place = 0;
    for (int column = 0; column < count; ++column) {
        if (frozen(column)) {
            header->moveSection(header->visualIndex(column), place++);
        }
    }
    for (int column = 0; column < count; ++column) {
        if (!frozen(column)) {
            header->moveSection(header->visualIndex(column), place++);
        }
        m_view->setColumnHidden(column, false);
    }
    const QList<int> kept = stored::tableColumns(m_settings, m_key);
    if (kept.size() == count) {
        for (int column = 0; column < count; ++column) {
            if (kept[column] > 0) {
                m_view->setColumnWidth(column, kept[column]);
            }
            m_view->setColumnHidden(column, kept[column] < 0);
        }
    }
    syncFrozen();
}

void ColumnLayout::showLive() {
    if (m_liveShown || m_columns.liveCount == 0) {
        return;
    }
    m_liveShown = true;
    QHeaderView *header = m_view->horizontalHeader();
    int place = 0;
    for (int column = 0; column < header->count(); ++column) {
        place += frozen(column) ? 1 : 0;
    }
    for (int live = 0; live < m_columns.liveCount; ++live) {
        header->moveSection(header->visualIndex(m_columns.liveFirst + live), place + live);
    }
}

void ColumnLayout::remember() const {
    const int count = m_view->horizontalHeader()->count();
    if (m_key.isEmpty() || count == 0) {
        return;
    }
    QList<int> widths;
    for (int column = 0; column < count; ++column) {
        widths << (m_view->isColumnHidden(column) ? -1 : std::max(1, m_view->columnWidth(column)));
    }
    stored::setTableColumns(m_settings, m_key, widths);
}

QMenu *ColumnLayout::headerMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("columnsMenu"));
    const QAbstractItemModel *model = m_view->model();
    QHeaderView *header = m_view->horizontalHeader();
    const int shown = header->count() - header->hiddenSectionCount();
    for (int place = 0; place < header->count(); ++place) {
        const int column = header->logicalIndex(place);
        QAction *action = menu->addAction(model->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(!m_view->isColumnHidden(column));
        // The last column shown stays: a view of none could not give any back.
        action->setEnabled(m_view->isColumnHidden(column) || shown > 1);
        connect(action, &QAction::toggled, this, [this, column](bool checked) {
            m_view->setColumnHidden(column, !checked);
            if (checked && m_view->columnWidth(column) < 8) {
                m_view->resizeColumnToContents(column);
            }
            syncFrozen();
            remember();
        });
    }
    return menu;
}

bool ColumnLayout::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_view && event->type() == QEvent::Resize) {
        placeFrozen();
    }
    return QObject::eventFilter(watched, event);
}

bool ColumnLayout::frozen(int column) const {
    return column == m_columns.address || column == m_columns.name;
}

void ColumnLayout::syncFrozen() {
    QHeaderView *header = m_frozen->horizontalHeader();
    const int count = m_view->model()->columnCount();
    bool any = false;
    for (int column = 0; column < count; ++column) {
        const bool shown = frozen(column) && !m_view->isColumnHidden(column);
        m_frozen->setColumnHidden(column, !shown);
        if (shown) {
            m_frozen->setColumnWidth(column, m_view->columnWidth(column));
            any = true;
        }
    }
    // The same order as the view's own header.
    for (int place = 0; place < m_view->horizontalHeader()->count(); ++place) {
        const int column = m_view->horizontalHeader()->logicalIndex(place);
        header->moveSection(header->visualIndex(column), place);
    }
    m_frozen->setVisible(any);
    placeFrozen();
}

void ColumnLayout::placeFrozen() {
    int width = 0;
    for (int column = 0; column < m_view->model()->columnCount(); ++column) {
        if (frozen(column) && !m_view->isColumnHidden(column)) {
            width += m_view->columnWidth(column);
        }
    }
    m_frozen->setGeometry(m_view->verticalHeader()->width() + m_view->frameWidth(), m_view->frameWidth(),
                          width, m_view->viewport()->height() + m_view->horizontalHeader()->height());
}

void ColumnLayout::sortFromFrozen(int column) {
    // As a click on the view's own header: a second click turns the order.
    QHeaderView *header = m_view->horizontalHeader();
    const Qt::SortOrder order =
        header->sortIndicatorSection() == column && header->sortIndicatorOrder() == Qt::AscendingOrder
            ? Qt::DescendingOrder
            : Qt::AscendingOrder;
    header->setSortIndicator(column, order);
}

} // namespace tarnovel
