// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/desktop_services.h"

#include <QDesktopServices>
#include <QMessageBox>

namespace tarnovel {

void MessageBoxService::showInfo(QWidget *parent, const QString &text) {
    QMessageBox::information(parent, QStringLiteral("Tarnovel"), text, QMessageBox::Ok);
}

bool MessageBoxService::confirm(QWidget *parent, const QString &text) {
    return QMessageBox::question(parent, QStringLiteral("Tarnovel"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void openLink(const QUrl &url) {
    QDesktopServices::openUrl(url);
}

} // namespace tarnovel
