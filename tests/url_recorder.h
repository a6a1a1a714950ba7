// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's browser: records the pages it is asked to
// open (QDesktopServices::setUrlHandler with "openUrl").
class UrlRecorder final : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public Q_SLOTS:
    void openUrl(const QUrl &url) { opened.append(url); }
};
