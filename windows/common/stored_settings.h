// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "plc_link/link_settings.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

// What the windows remember between runs, each under one key: the start
// address and family that 地址查询 and 点表 share, the tables opened and
// the connection to the PLC.
namespace tarnovel::stored {

QString start(const QSettings &settings);
void setStart(QSettings &settings, const QString &start);
CpuFamily family(const QSettings &settings);
void setFamily(QSettings &settings, CpuFamily family);
// The S7-1200/1500's MB_HOLD_REG area as typed, and HR_Start_Offset.
QString holdArea(const QSettings &settings);
void setHoldArea(QSettings &settings, const QString &area);
int holdOffset(const QSettings &settings);
void setHoldOffset(QSettings &settings, int offset);

// A table's own family, start or area, and offset, by its path.
struct TablePlc {
    CpuFamily family = CpuFamily::Smart;
    QString start; // the start address or MB_HOLD_REG area, as typed
    int holdOffset = 0;
};
std::optional<TablePlc> tablePlc(const QSettings &settings, const QString &path);
void setTablePlc(QSettings &settings, const QString &path, const TablePlc &plc);

// The last tables opened, the latest first.
inline constexpr int kRecentTables = 5;
QStringList recentTables(const QSettings &settings);
void addRecentTable(QSettings &settings, const QString &path);
// The sheet last shown of a workbook, by its path; empty for none.
QString tableSheet(const QSettings &settings, const QString &path);
void setTableSheet(QSettings &settings, const QString &path, const QString &sheet);
// A table's column widths by its key (path and sheet), negative for a
// hidden column; empty when none were kept.
QList<int> tableColumns(const QSettings &settings, const QString &key);
void setTableColumns(QSettings &settings, const QString &key, const QList<int> &widths);
// The 点表 window's size last left; empty for none.
QSize tableWindowSize(const QSettings &settings);
void setTableWindowSize(QSettings &settings, QSize size);

// The connection last set. Both targets are kept, so that choosing TCP
// again brings back its host while RTU was in use.
plc::LinkSettings link(const QSettings &settings);
plc::TcpTarget tcpTarget(const QSettings &settings);
plc::RtuTarget rtuTarget(const QSettings &settings);
void setLink(QSettings &settings, const plc::LinkSettings &link);

// 监视's interval between rounds, in ms.
inline constexpr int kShortestIntervalMs = 100;
inline constexpr int kLongestIntervalMs = 3600000;
int interval(const QSettings &settings);
void setInterval(QSettings &settings, int ms);

} // namespace tarnovel::stored
