// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

namespace tarnovel {

// Modal information boxes go through this, so tests can answer them without
// ever blocking on a dialog.
class MessageService {
  public:
    virtual ~MessageService() = default;
    virtual void showInfo(QWidget *parent, const QString &text) = 0;
    // A question with 是 and 否: true for 是. Stand-ins that cannot ask say
    // the text and go on.
    virtual bool confirm(QWidget *parent, const QString &text) {
        showInfo(parent, text);
        return true;
    }
};

// The real one: an information box titled "Tarnovel" with one OK button.
class MessageBoxService final : public MessageService {
  public:
    void showInfo(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
};

// Opens the URL in the desktop's browser; the result is not needed.
void openLink(const QUrl &url);

} // namespace tarnovel
