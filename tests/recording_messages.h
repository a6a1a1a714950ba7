// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/common/desktop_services.h"

#include <QStringList>

// Stands in for the message box: records each text instead of blocking.
class RecordingMessages final : public tarnovel::MessageService {
  public:
    void showInfo(QWidget *, const QString &text) override { shown.append(text); }
    bool confirm(QWidget *, const QString &text) override {
        shown.append(text);
        return answer;
    }

    QStringList shown;
    bool answer = true; // to every question
};
