// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <QString>
#include <QStringList>

class QSettings;

// What the windows remember between runs, each under one key: the start
// address and family that 地址查询 and 点表 share, and the tables opened.
namespace tarnovel::stored {

QString start(const QSettings &settings);
void setStart(QSettings &settings, const QString &start);
CpuFamily family(const QSettings &settings);
void setFamily(QSettings &settings, CpuFamily family);

// The last tables opened, the latest first.
inline constexpr int kRecentTables = 5;
QStringList recentTables(const QSettings &settings);
void addRecentTable(QSettings &settings, const QString &path);

} // namespace tarnovel::stored
