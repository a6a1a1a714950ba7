// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/lookup_feed.h"

#include "windows/lookup_window.h"
#include "windows/table_window.h"

#include <algorithm>

namespace tarnovel {

LookupFeed::LookupFeed(QObject *parent) : QObject(parent) {}

void LookupFeed::setLookup(LookupWindow *lookup) {
    m_lookup = lookup;
    connect(lookup, &LookupWindow::liveAddressChanged, this, &LookupFeed::feed);
    feed();
}

void LookupFeed::addTable(TableWindow *table) {
    m_tables.push_back({table, table});
    connect(table, &TableWindow::watchingChanged, this,
            [this, table](bool watching) { watchingChanged(table, watching); });
    connect(table, &TableWindow::lookupRead, this,
            [this, table](const AddressConversion &of, const QString &value, const QString &time) {
                if (table == m_source && m_lookup) {
                    m_lookup->showLiveValue(of, value, time);
                }
            });
    connect(table, &QObject::destroyed, this, [this](QObject *gone) { tableGone(gone); });
}

void LookupFeed::watchingChanged(TableWindow *table, bool watching) {
    if (watching) {
        if (m_source != nullptr && m_source != table) {
            m_source->setLookup(std::nullopt);
        }
        m_source = table;
    } else if (table == m_source) {
        table->setLookup(std::nullopt);
        tableGone(nullptr);
        return;
    }
    feed();
}

// The source is gone (`gone`) or stopped: the latest other table still
// watched takes over.
void LookupFeed::tableGone(const QObject *gone) {
    const auto dying = std::find_if(m_tables.begin(), m_tables.end(),
                                    [gone](const Table &table) { return table.object == gone; });
    if (dying != m_tables.end()) {
        if (dying->window == m_source) {
            m_source = nullptr;
        }
        m_tables.erase(dying);
    }
    if (m_source != nullptr && m_source->watching()) {
        return;
    }
    m_source = nullptr;
    const auto watched = std::find_if(m_tables.rbegin(), m_tables.rend(),
                                      [](const Table &table) { return table.window->watching(); });
    if (watched != m_tables.rend()) {
        m_source = watched->window;
    }
    feed();
}

void LookupFeed::feed() {
    if (m_source != nullptr) {
        m_source->setLookup(m_lookup ? m_lookup->liveAddress() : std::nullopt);
    }
    if (m_lookup) {
        m_lookup->setWatched(m_source != nullptr);
    }
}

} // namespace tarnovel
