// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/table_view.h"

#include <algorithm>

namespace tarnovel {

void TableView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                            const QList<int> &roles) {
    if (topLeft == bottomRight || !topLeft.isValid() || !bottomRight.isValid() || state() == EditingState) {
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const QRect screen = viewport()->rect();
    const int firstShown = std::max(rowAt(screen.top()), 0);
    const int lastShown = rowAt(screen.bottom());
    const int top = std::max(topLeft.row(), firstShown);
    const int bottom = lastShown < 0 ? bottomRight.row() : std::min(bottomRight.row(), lastShown);
    if (top > bottom) {
        return;
    }
    QRect changed;
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
        if (!isColumnHidden(column)) {
            changed |= QRect(columnViewportPosition(column), 0, columnWidth(column), 1);
        }
    }
    changed.setTop(rowViewportPosition(top));
    changed.setBottom(rowViewportPosition(bottom) + rowHeight(bottom) - 1);
    changed &= screen;
    if (!changed.isEmpty()) {
        viewport()->update(changed);
    }
}

} // namespace tarnovel
