// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// On a laptop screen (an Xvfb screen of that size, or the offscreen
// platform's screen set by the test's configuration), the first window opens whole: its start field and its
// Generate button lie inside the window and inside the screen.
#include "tests/recording_messages.h"
#include "windows/conversion/conversion_window.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

class SmallScreenTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void firstWindowOpensWhole();
};

void SmallScreenTest::firstWindowOpensWhole() {
    RecordingMessages messages;
    tarnovel::WindowSwitcher switcher(messages, {QUrl(), QUrl()}, [] {});
    switcher.start();
    auto *window = switcher.conversionWindow(tarnovel::WindowId::VBit);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect screen = window->screen()->availableGeometry();
    qInfo("screen %dx%d, window %dx%d", screen.width(), screen.height(), window->width(), window->height());
    QVERIFY(screen.contains(window->frameGeometry()));
    for (QWidget *control :
         {static_cast<QWidget *>(window->startField()), static_cast<QWidget *>(window->generateButton())}) {
        const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
        QVERIFY2(window->rect().contains(inWindow), qPrintable(control->objectName()));
        QVERIFY2(screen.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size())),
                 qPrintable(control->objectName()));
    }
}

QTEST_MAIN(SmallScreenTest)
#include "small_screen_test.moc"
