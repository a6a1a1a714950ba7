// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/program.h"

#include "windows/desktop_services.h"
#include "windows/song_font.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QIcon>

namespace tarnovel {

int runProgram(QApplication &application) {
    application.setApplicationName(QStringLiteral("Tarnovel"));
    application.setApplicationVersion(QStringLiteral(TARNOVEL_VERSION));
    application.setDesktopFileName(QStringLiteral("org.example.Tarnovel"));
    application.setWindowIcon(QIcon(QStringLiteral(":/icons/org.example.Tarnovel.png")));
    // The program ends when its working window is closed, not when the last
    // visible window goes: hidden windows and the About window do not count.
    application.setQuitOnLastWindowClosed(false);
    installSongFontSubstitutions();

    MessageBoxService messages;
    const QString site = QStringLiteral(TARNOVEL_SITE_URL);
    WindowSwitcher switcher(
        messages, {QUrl(site + QStringLiteral("/")), QUrl(site + QStringLiteral("/thread-8318-1-1.html"))},
        [] { QCoreApplication::quit(); });
    switcher.start();
    return application.exec();
}

} // namespace tarnovel
