// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QMenu;
class QPoint;
class QSettings;
class QTableView;

namespace tarnovel {

// The columns of a 点表 view as an engineer arranges them: the name and the
// address frozen at the left, the live columns right after them once read,
// any column hidden from the header's menu, and widths and hidden columns
// kept per table.
class ColumnLayout final : public QObject {
    Q_OBJECT
  public:
    struct Columns {
        std::optional<int> name; // the first that is neither address nor type
        int address = 0;
        int liveFirst = 0; // the live columns follow the file's and the result columns
        int liveCount = 0;
    };

    // Owned by the window, not the view: it keeps the widths while the window's settings still exist.
    ColumnLayout(QTableView *view, QSettings &settings);
    ~ColumnLayout() override;

    // A table was set in the view, its widths made to fit: arranges it and
    // brings back what was kept for `key` (the file and sheet). Call
    // remember() before the table is set, while the old widths are there.
    void tableShown(const QString &key, const Columns &columns);
    // Puts the live columns right after the frozen ones.
    void showLive();
    // Keeps the widths and the hidden columns of the table shown.
    void remember() const;

    QTableView *frozenView() const { return m_frozen; }
    // The header's menu, built for the columns as they are now.
    QMenu *headerMenu(QWidget *parent);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    bool frozen(int column) const;
    void syncFrozen();
    void placeFrozen();
    void sortFromFrozen(int column);

    QTableView *m_view;
    QTableView *m_frozen;
    QSettings &m_settings;
    QString m_key;
    Columns m_columns;
    bool m_liveShown = false;
};

} // namespace tarnovel
