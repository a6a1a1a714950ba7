// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/stored_settings.h"

#include <QDir>
#include <QSettings>

namespace tarnovel::stored {
namespace {

const QString kStartKey = QStringLiteral("lookup/start");
const QString kFamilyKey = QStringLiteral("lookup/family");
const QString kRecentKey = QStringLiteral("tables/recent");

} // namespace

QString start(const QSettings &settings) {
    return settings.value(kStartKey, QStringLiteral("0")).toString();
}

void setStart(QSettings &settings, const QString &start) {
    settings.setValue(kStartKey, start);
}

CpuFamily family(const QSettings &settings) {
    return settings.value(kFamilyKey, QStringLiteral("smart")).toString() == QStringLiteral("s7-200")
               ? CpuFamily::S7_200
               : CpuFamily::Smart;
}

void setFamily(QSettings &settings, CpuFamily family) {
    settings.setValue(kFamilyKey,
                      family == CpuFamily::S7_200 ? QStringLiteral("s7-200") : QStringLiteral("smart"));
}

QStringList recentTables(const QSettings &settings) {
    return settings.value(kRecentKey).toStringList().mid(0, kRecentTables);
}

void addRecentTable(QSettings &settings, const QString &path) {
    const QString shown = QDir::toNativeSeparators(path);
    QStringList recent = recentTables(settings);
    recent.removeAll(shown);
    recent.prepend(shown);
    settings.setValue(kRecentKey, recent.mid(0, kRecentTables));
}

} // namespace tarnovel::stored
