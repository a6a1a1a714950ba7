// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/program.h"

#include "windows/about_links.h"
#include "windows/desktop_services.h"
#include "windows/qt_translations.h"
#include "windows/song_font.h"
#include "windows/tag_table_window.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarnovel {

std::optional<int> answerCommandLine(int argc, char *argv[]) {
    const auto given = [argc, argv](const char *shortName, const char *longName) {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], shortName) == 0 || std::strcmp(argv[i], longName) == 0) {
                return true;
            }
        }
        return false;
    };
    const bool help = given("-h", "--help");
    const bool version = given("-v", "--version");
    if (!help && !version) {
        return std::nullopt;
    }
#ifdef _WIN32
    // A GUI program has no console of its own: write to the one it was started from.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
    }
#endif
    if (help) {
        std::fputs("Usage: tarnovel [--help] [--version] [Qt options such as -platform NAME]\n"
                   "       tarnovel [options] FILE...\n"
                   "\n"
                   "Opens the conversion windows, in Chinese: S7-200 and S7-200 SMART PLC addresses\n"
                   "(V100.0, VW100, I12.3, Q1.5) to Modbus references, eight rows at a time.\n"
                   "Every other notation, in both directions, is in tarnovel-cli.\n"
                   "Each FILE, a tag table in CSV, opens in a 点表 window of its own.\n"
                   "\n"
                   "  -h, --help     show this help and exit\n"
                   "  -v, --version  show the version and exit\n",
                   stdout);
    } else {
        std::fputs("tarnovel " TARNOVEL_VERSION "\n", stdout);
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

QStringList tableArguments(const QStringList &arguments) {
    QStringList tables;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].startsWith(QLatin1Char('-'))) {
            tables << arguments[i];
        }
    }
    return tables;
}

int runProgram(QApplication &application) {
    application.setApplicationName(QStringLiteral("Tarnovel"));
    application.setApplicationVersion(QStringLiteral(TARNOVEL_VERSION));
    application.setDesktopFileName(QStringLiteral("org.example.Tarnovel"));
    application.setWindowIcon(QIcon(QStringLiteral(":/icons/org.example.Tarnovel.png")));
    // The program ends when its working window is closed, not when the last
    // visible window goes: hidden windows and the About window do not count.
    application.setQuitOnLastWindowClosed(false);
    installSongFontSubstitutions();
    installQtTranslations(application);

    MessageBoxService messages;
    WindowSwitcher switcher(messages, aboutLinks(QCoreApplication::applicationDirPath()),
                            [] { QCoreApplication::quit(); });
    // Tables named on the command line are read while the first window is
    // built, then shown above it.
    std::vector<TagTableWindow *> tables;
    for (const QString &table : tableArguments(QCoreApplication::arguments())) {
        tables.push_back(switcher.readTable(table));
    }
    switcher.start();
    for (TagTableWindow *table : tables) {
        switcher.showTable(table);
    }
    return application.exec();
}

} // namespace tarnovel
