// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QUrl>
#include <QWidget>

class QPushButton;

namespace tarnovel {

// A label that reports clicks and Enter or Space while it has the focus.
class ClickableLabel final : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// 关于软件: the program, its version and the two links of its web site.
class AboutWindow final : public QWidget {
    Q_OBJECT
  public:
    AboutWindow(const QUrl &homePage, const QUrl &updatePage);

    ClickableLabel *homePageLink() const { return m_homePage; }
    QPushButton *updateButton() const { return m_update; }

  private:
    void createBanner();
    void createLabels();
    void createLinks();

    QUrl m_homeUrl;
    QUrl m_updateUrl;
    ClickableLabel *m_homePage = nullptr;
    QPushButton *m_update = nullptr;
};

} // namespace tarnovel
