// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/conversion/working_window.h"

#include <QCloseEvent>

namespace tarnovel {

WorkingWindow::WorkingWindow(const QString &name) {
    setWindowTitle(QStringLiteral("Kestrune\u2014") + name);
}

void WorkingWindow::closeEvent(QCloseEvent *event) {
    QMainWindow::closeEvent(event);
    emit closed();
}

} // namespace tarnovel
