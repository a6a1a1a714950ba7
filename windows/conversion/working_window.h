// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

namespace tarnovel {

// A window the user works in, one at a time: a conversion window or the
// help. Closing it ends the program, so it says when it is closed.
class WorkingWindow : public QMainWindow {
    Q_OBJECT
  public:
    // The caption is the program's name, an em dash and the window's name.
    explicit WorkingWindow(const QString &name);

  signals:
    void closed();

  protected:
    void closeEvent(QCloseEvent *event) override;
};

} // namespace tarnovel
