// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/program.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    if (const auto answered = tarnovel::answerCommandLine(argc, argv)) {
        return *answered;
    }
    QApplication application(argc, argv);
    return tarnovel::runProgram(application);
}
