// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/program.h"

#ifdef TARNOVEL_TABLE_MODULE
#include "app/table_module.h"
#endif

#include <QApplication>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char *argv[]) {
#ifdef _WIN32
    // Tells the installer and the uninstaller that Tarnovel runs, so that they
    // ask for it to be closed instead of leaving its exe in place. The handle
    // is never closed: the mutex lives as long as the process.
    CreateMutexW(nullptr, FALSE, TARNOVEL_RUNNING_MUTEX);
#endif
    if (const auto answered = tarnovel::answerCommandLine(argc, argv)) {
        return *answered;
    }
    QApplication application(argc, argv);
#ifdef TARNOVEL_TABLE_MODULE
    return tarnovel::runProgram(
        application, [] { return tarnovel::loadTableModule(QCoreApplication::applicationDirPath()); });
#else
    return tarnovel::runProgram(application);
#endif
}
