// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/program.h"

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
    return tarnovel::runProgram(application);
}
