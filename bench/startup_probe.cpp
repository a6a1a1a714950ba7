// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Started by startup_bench: the program as tarnovel starts it, with no
// arguments, reporting the moment its window is first painted.
#include "bench/first_paint.h"
#include "windows/program.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    FirstPaint probe;
    application.installEventFilter(&probe);
    // Linked as tarnovel is, without the 点表 module, which it never opens.
    return tarnovel::runProgram(application, [] {
        return tarnovel::TableMakerLoad{nullptr, QStringLiteral("not in the probe")};
    });
}
