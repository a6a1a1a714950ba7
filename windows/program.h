// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

#include <optional>

namespace tarnovel {

// --help and --version, answered before any window or display is needed:
// the exit status, or nothing when the windows should open.
std::optional<int> answerCommandLine(int argc, char *argv[]);

// Sets up the application and runs it from the V bit window to the end.
int runProgram(QApplication &application);

} // namespace tarnovel
