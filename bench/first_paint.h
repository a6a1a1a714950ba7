// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// For the start-up probes: says "painted" on the first paint and ends the
// process there.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>

class FirstPaint final : public QObject {
  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};
