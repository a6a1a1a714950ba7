// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/stored_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <string>

namespace tarnovel::stored {
namespace {

const QString kStartKey = QStringLiteral("lookup/start");
const QString kFamilyKey = QStringLiteral("lookup/family");
const QString kHoldAreaKey = QStringLiteral("lookup/holdArea");
const QString kHoldOffsetKey = QStringLiteral("lookup/holdOffset");
const QString kTablePlcKey = QStringLiteral("tables/plc"); // "path\nfamily\nstart\noffset" each
const QString kRecentKey = QStringLiteral("tables/recent");
const QString kSheetsKey = QStringLiteral("tables/sheets");   // "path\nsheet" each
const QString kColumnsKey = QStringLiteral("tables/columns"); // "key\nwidth,width,…" each
const QString kTableWindowKey = QStringLiteral("tables/windowSize");
const QString kKindKey = QStringLiteral("link/kind");
const QString kHostKey = QStringLiteral("link/host");
const QString kPortKey = QStringLiteral("link/port");
const QString kDeviceKey = QStringLiteral("link/device");
const QString kBaudKey = QStringLiteral("link/baud");
const QString kParityKey = QStringLiteral("link/parity");
const QString kDataBitsKey = QStringLiteral("link/dataBits");
const QString kStopBitsKey = QStringLiteral("link/stopBits");
const QString kUnitKey = QStringLiteral("link/unit");
const QString kTimeoutKey = QStringLiteral("link/timeoutMs");
const QString kIntervalKey = QStringLiteral("read/intervalMs");

// A stored number, or `fallback` where the file holds none or one the
// link could not take.
int storedNumber(const QSettings &settings, const QString &key, int fallback, bool (*allowed)(int)) {
    bool ok = false;
    const int number = settings.value(key).toInt(&ok);
    return ok && allowed(number) ? number : fallback;
}

} // namespace

QString start(const QSettings &settings) {
    return settings.value(kStartKey, QStringLiteral("0")).toString();
}

void setStart(QSettings &settings, const QString &start) {
    settings.setValue(kStartKey, start);
}

namespace {

CpuFamily familyFrom(const QString &name) {
    return familyNamed(name.toStdString()).value_or(CpuFamily::Smart);
}

QString familyKeyName(CpuFamily family) {
    return QString::fromUtf8(familyMap(family).name.data());
}

QString pathKey(const QString &path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QLatin1Char('\n');
}

} // namespace

CpuFamily family(const QSettings &settings) {
    return familyFrom(settings.value(kFamilyKey, QStringLiteral("smart")).toString());
}

void setFamily(QSettings &settings, CpuFamily family) {
    settings.setValue(kFamilyKey, familyKeyName(family));
}

QString holdArea(const QSettings &settings) {
    return settings.value(kHoldAreaKey).toString();
}

void setHoldArea(QSettings &settings, const QString &area) {
    settings.setValue(kHoldAreaKey, area);
}

int holdOffset(const QSettings &settings) {
    return std::clamp(settings.value(kHoldOffsetKey, 0).toInt(), 0, 65535);
}

void setHoldOffset(QSettings &settings, int offset) {
    settings.setValue(kHoldOffsetKey, offset);
}

std::optional<TablePlc> tablePlc(const QSettings &settings, const QString &path) {
    const QString key = pathKey(path);
    for (const QString &entry : settings.value(kTablePlcKey).toStringList()) {
        if (entry.startsWith(key)) {
            const QStringList parts = entry.mid(key.size()).split(QLatin1Char('\n'));
            if (parts.size() == 3) {
                return TablePlc{familyFrom(parts[0]), parts[1], std::clamp(parts[2].toInt(), 0, 65535)};
            }
        }
    }
    return std::nullopt;
}

void setTablePlc(QSettings &settings, const QString &path, const TablePlc &plc) {
    const QString key = pathKey(path);
    QStringList kept;
    kept << key + familyKeyName(plc.family) + QLatin1Char('\n') + plc.start + QLatin1Char('\n') +
                QString::number(plc.holdOffset);
    for (const QString &entry : settings.value(kTablePlcKey).toStringList()) {
        if (!entry.startsWith(key) && kept.size() < 4 * kRecentTables) {
            kept << entry;
        }
    }
    settings.setValue(kTablePlcKey, kept);
}

QStringList recentTables(const QSettings &settings) {
    return settings.value(kRecentKey).toStringList().mid(0, kRecentTables);
}

void addRecentTable(QSettings &settings, const QString &path) {
    // Absolute: a name relative to the folder it was opened from means another file elsewhere.
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QStringList recent = recentTables(settings);
    recent.removeAll(shown);
    recent.prepend(shown);
    settings.setValue(kRecentKey, recent.mid(0, kRecentTables));
}

// Kept for the recent tables only: the list is short, so is this one.
QString tableSheet(const QSettings &settings, const QString &path) {
    const QStringList sheets = settings.value(kSheetsKey).toStringList();
    const QString key = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QLatin1Char('\n');
    for (const QString &entry : sheets) {
        if (entry.startsWith(key)) {
            return entry.mid(key.size());
        }
    }
    return {};
}

void setTableSheet(QSettings &settings, const QString &path, const QString &sheet) {
    const QString key = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QLatin1Char('\n');
    QStringList sheets;
    sheets << key + sheet;
    for (const QString &entry : settings.value(kSheetsKey).toStringList()) {
        if (!entry.startsWith(key) && sheets.size() < 4 * kRecentTables) {
            sheets << entry;
        }
    }
    settings.setValue(kSheetsKey, sheets);
}

QList<int> tableColumns(const QSettings &settings, const QString &key) {
    const QString prefix = key + QLatin1Char('\n');
    QList<int> widths;
    for (const QString &entry : settings.value(kColumnsKey).toStringList()) {
        if (!entry.startsWith(prefix)) {
            continue;
        }
        for (const QString &width : entry.mid(prefix.size()).split(QLatin1Char(','))) {
            bool number = false;
            widths << width.toInt(&number);
            if (!number) {
                return {};
            }
        }
    }
    return widths;
}

void setTableColumns(QSettings &settings, const QString &key, const QList<int> &widths) {
    const QString prefix = key + QLatin1Char('\n');
    QStringList texts;
    for (const int width : widths) {
        texts << QString::number(width);
    }
    QStringList entries{prefix + texts.join(QLatin1Char(','))};
    for (const QString &entry : settings.value(kColumnsKey).toStringList()) {
        if (!entry.startsWith(prefix) && entries.size() < 4 * kRecentTables) {
            entries << entry;
        }
    }
    settings.setValue(kColumnsKey, entries);
}

QSize tableWindowSize(const QSettings &settings) {
    return settings.value(kTableWindowKey).toSize();
}

void setTableWindowSize(QSettings &settings, QSize size) {
    settings.setValue(kTableWindowKey, size);
}

plc::TcpTarget tcpTarget(const QSettings &settings) {
    plc::TcpTarget target;
    target.host = settings.value(kHostKey).toString().toStdString();
    target.port = std::to_string(
        storedNumber(settings, kPortKey, 502, [](int port) { return port >= 1 && port <= 65535; }));
    return target;
}

plc::RtuTarget rtuTarget(const QSettings &settings) {
    plc::RtuTarget target;
    target.device = settings.value(kDeviceKey).toString().toStdString();
    target.baud = storedNumber(settings, kBaudKey, target.baud, [](int baud) {
        return std::find(plc::kBaudRates.begin(), plc::kBaudRates.end(), baud) != plc::kBaudRates.end();
    });
    const QString parity = settings.value(kParityKey).toString();
    if (parity == QStringLiteral("N") || parity == QStringLiteral("E") || parity == QStringLiteral("O")) {
        target.parity = parity.at(0).toLatin1();
    }
    target.dataBits = storedNumber(settings, kDataBitsKey, target.dataBits,
                                   [](int bits) { return bits == 7 || bits == 8; });
    target.stopBits = storedNumber(settings, kStopBitsKey, target.stopBits,
                                   [](int bits) { return bits == 1 || bits == 2; });
    return target;
}

plc::LinkSettings link(const QSettings &settings) {
    plc::LinkSettings link;
    if (settings.value(kKindKey).toString() == QStringLiteral("rtu")) {
        link.target = rtuTarget(settings);
    } else {
        link.target = tcpTarget(settings);
    }
    link.unit = storedNumber(settings, kUnitKey, link.unit,
                             [](int unit) { return unit >= 0 && unit <= plc::kHighestUnit; });
    link.timeout = std::chrono::milliseconds(
        storedNumber(settings, kTimeoutKey, static_cast<int>(link.timeout.count()),
                     [](int ms) { return ms >= 1 && ms <= plc::kLongestTimeoutMs; }));
    return link;
}

void setLink(QSettings &settings, const plc::LinkSettings &link) {
    if (const auto *tcp = std::get_if<plc::TcpTarget>(&link.target)) {
        settings.setValue(kKindKey, QStringLiteral("tcp"));
        settings.setValue(kHostKey, QString::fromStdString(tcp->host));
        settings.setValue(kPortKey, QString::fromStdString(tcp->port).toInt());
    } else {
        const auto &rtu = std::get<plc::RtuTarget>(link.target);
        settings.setValue(kKindKey, QStringLiteral("rtu"));
        settings.setValue(kDeviceKey, QString::fromStdString(rtu.device));
        settings.setValue(kBaudKey, rtu.baud);
        settings.setValue(kParityKey, QString(QChar::fromLatin1(rtu.parity)));
        settings.setValue(kDataBitsKey, rtu.dataBits);
        settings.setValue(kStopBitsKey, rtu.stopBits);
    }
    settings.setValue(kUnitKey, link.unit);
    settings.setValue(kTimeoutKey, static_cast<int>(link.timeout.count()));
}

int interval(const QSettings &settings) {
    return storedNumber(settings, kIntervalKey, 1000,
                        [](int ms) { return ms >= kShortestIntervalMs && ms <= kLongestIntervalMs; });
}

void setInterval(QSettings &settings, int ms) {
    settings.setValue(kIntervalKey, ms);
}

} // namespace tarnovel::stored
