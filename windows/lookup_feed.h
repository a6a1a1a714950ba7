// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

namespace tarnovel {

class LookupWindow;
class TableWindow;

// While a 点表 is watched, 地址查询's address is read in its rounds, over
// its link, and its value shown in 地址查询: a serial line takes one master,
// so the look-up opens no link of its own. Of several tables watched, the
// one that began last feeds it, and when it stops, the newest one opened.
class LookupFeed final : public QObject {
    Q_OBJECT
  public:
    explicit LookupFeed(QObject *parent = nullptr);

    void setLookup(LookupWindow *lookup);
    void addTable(TableWindow *table);

  private:
    void watchingChanged(TableWindow *table, bool watching);
    void tableGone(const QObject *gone);
    void feed();

    // A table with its QObject taken while it was whole: one being destroyed
    // is known by that, with no cast of what is left of it.
    struct Table {
        TableWindow *window = nullptr;
        const QObject *object = nullptr;
    };

    QPointer<LookupWindow> m_lookup;
    TableWindow *m_source = nullptr; // one of m_tables, or none
    std::vector<Table> m_tables;     // until each is destroyed
};

} // namespace tarnovel
