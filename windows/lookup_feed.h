// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

namespace tarnovel {

class LookupWindow;
class TagTableWindow;

// While a 点表 is watched, 地址查询's address is read in its rounds, over
// its link, and its value shown in 地址查询: a serial line takes one master,
// so the look-up opens no link of its own. Of several tables watched, the
// one that began last feeds it, and when it stops, the newest one opened.
class LookupFeed final : public QObject {
    Q_OBJECT
  public:
    explicit LookupFeed(QObject *parent = nullptr);

    void setLookup(LookupWindow *lookup);
    void addTable(TagTableWindow *table);

  private:
    void watchingChanged(TagTableWindow *table, bool watching);
    void tableGone(QObject *gone);
    void feed();

    QPointer<LookupWindow> m_lookup;
    QPointer<TagTableWindow> m_source;
    std::vector<QPointer<TagTableWindow>> m_tables;
};

} // namespace tarnovel
