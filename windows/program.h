// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

#include <QStringList>

#include <optional>

namespace tarnovel {

// --help and --version, answered before any window or display is needed:
// the exit status, or nothing when the windows should open.
std::optional<int> answerCommandLine(int argc, char *argv[]);

// The tag tables named on the command line, as "Open with" and the desktop
// entry's %f give them: the arguments after the program's that are no option.
QStringList tableArguments(const QStringList &arguments);

// Sets up the application and runs it from the V bit window to the end,
// with a window for each table named on the command line.
int runProgram(QApplication &application);

} // namespace tarnovel
