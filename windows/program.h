// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

namespace tarnovel {

// Sets up the application and runs it from the V bit window to the end.
int runProgram(QApplication &application);

} // namespace tarnovel
