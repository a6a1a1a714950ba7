// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QApplication;

#include "plc_link/link_settings.h"
#include "windows/table_window.h"

#include <QStringList>

#include <optional>

namespace tarnovel {

// --help and --version, answered before any window or display is needed:
// the exit status, or nothing when the windows should open.
std::optional<int> answerCommandLine(int argc, char *argv[]);

// Why the command line's connection options cannot be taken.
enum class ArgumentError {
    None,          // every option was taken
    MissingValue,  // an option that takes a value ends the command line
    BadValue,      // a value its option does not take
    BothTargets,   // --tcp and --rtu together
    SerialWithTcp, // --baud, --parity, --data-bits or --stop-bits with --tcp
    NoTarget       // --unit, --timeout or a serial option without --tcp or --rtu
};

// What the command line asks of the windows, spelt as tarnovel-cli read
// spells it: the tables to open, and the connection and start address
// they use.
struct ProgramArguments {
    QStringList tables;
    std::optional<plc::LinkSettings> link; // with --tcp or --rtu
    QString start;                         // --start; empty when not given
    ArgumentError error = ArgumentError::None;
    QString option; // the option in error
};
ProgramArguments programArguments(const QStringList &arguments);

// The tag tables named on the command line, as "Open with" and the desktop
// entry's %f give them: the arguments after the program's that are neither
// an option nor an option's value.
QStringList tableArguments(const QStringList &arguments);

// Sets up the application and runs it from the V bit window to the end,
// with a window for each table named on the command line; `tables` gives
// the 点表 windows when the first table opens.
int runProgram(QApplication &application, TableMakerSource tables = linkedTableMaker);

} // namespace tarnovel
