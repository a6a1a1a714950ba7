// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A long session of switching, Generate clicks and About opens keeps one
// window per kind: nothing is created again or left behind.
#include "tests/recording_messages.h"
#include "windows/conversion/conversion_window.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <map>

using tarnovel::WindowId;

class SwitchingSoakTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void thousandRoundsKeepSixWindows();
};

void SwitchingSoakTest::thousandRoundsKeepSixWindows() {
    RecordingMessages messages;
    int quits = 0;
    tarnovel::WindowSwitcher switcher(messages,
                                      {QUrl("https://www.example.org/"), QUrl("https://www.example.org/u")},
                                      [&quits] { ++quits; });
    switcher.start();
    const WindowId cycle[] = {WindowId::VBit, WindowId::VWord, WindowId::IBit, WindowId::QBit,
                              WindowId::Help};
    WindowId current = WindowId::VBit;
    std::map<WindowId, QWidget *> firstSeen{{WindowId::VBit, switcher.window(WindowId::VBit)}};
    for (int round = 0; round < 1000; ++round) {
        const WindowId next = cycle[(round + 1) % 5];
        switcher.switchArea(current, next);
        current = next;
        if (firstSeen.count(current) == 0) {
            firstSeen[current] = switcher.window(current);
        }
        if (auto *area = switcher.conversionWindow(current)) {
            area->inputField()->setText(round % 7 == 0 ? QStringLiteral("0.8") : QString::number(round % 50));
            QTest::mouseClick(area->generateButton(), Qt::LeftButton);
        }
        if (round % 10 == 0) {
            switcher.showCompanion(WindowId::About);
            firstSeen.emplace(WindowId::About, switcher.window(WindowId::About));
        }
        QApplication::processEvents();
    }
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        windows += widget->windowType() != Qt::Popup ? 1 : 0; // menus are popups
    }
    QVERIFY(windows <= 6);
    // Each window is still the one first made: nothing was made again.
    for (const auto &[id, first] : firstSeen) {
        QCOMPARE(switcher.window(id), first);
    }
    QCOMPARE(quits, 0);
    QVERIFY(!messages.shown.isEmpty());
}

QTEST_MAIN(SwitchingSoakTest)
#include "switching_soak_test.moc"
