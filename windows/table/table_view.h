// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTableView>

namespace tarnovel {

// A table view that redraws of a change only the part on screen: Qt's own
// redraws the whole viewport for any change of more than one cell, and a
// live read changes a column of every row each round.
class TableView final : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

  protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
};

} // namespace tarnovel
