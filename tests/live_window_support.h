// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the tests of live reads in the 点表 window share: settings in the
// test's own folder, the link they read over, tables written there, and a
// bounded wait for a window to settle.
#include "plc_link/link_settings.h"
#include "windows/common/stored_settings.h"
#include "windows/table/tag_table_window.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>

namespace live_window_support {

// Longer than any test's own timeout: a wait that reaches it is a fault.
inline constexpr int kLongestWaitMs = 10000;

inline std::unique_ptr<QSettings> settingsIn(const QTemporaryDir &folder) {
    return std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

// Reads go to `target` ("HOST:PORT", or a device for RTU), answered within `timeoutMs`.
inline void storeLink(QSettings &settings, const std::string &target, bool rtu, int timeoutMs) {
    tarnovel::plc::LinkSettings link;
    if (rtu) {
        link.target = tarnovel::plc::RtuTarget{target};
    } else {
        link.target = *tarnovel::plc::parseTcpTarget(target);
    }
    link.timeout = std::chrono::milliseconds(timeoutMs);
    tarnovel::stored::setLink(settings, link);
}

// The path of a file `name` in the folder, holding `bytes`.
inline QString writeTable(const QTemporaryDir &folder, const QString &name, const QByteArray &bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

inline void waitIdle(const tarnovel::TagTableWindow &window) {
    QElapsedTimer clock;
    clock.start();
    while (!window.idle() && clock.elapsed() < kLongestWaitMs) {
        QTest::qWait(10);
    }
}

} // namespace live_window_support
