// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// At twice the pixel density every control keeps its place relative to the
// others: the rendered window is the designed one, scaled.
#include "tests/recording_messages.h"
#include "windows/conversion/conversion_window.h"
#include "windows/common/song_font.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

using tarnovel::AreaKind;
using tarnovel::ConversionWindow;

class HighDpiTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { tarnovel::installSongFontSubstitutions(); }
    void controlsScaleWithTheWindow_data();
    void controlsScaleWithTheWindow();
};

void HighDpiTest::controlsScaleWithTheWindow_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::newRow("VBit") << AreaKind::VBit;
    QTest::newRow("VWord") << AreaKind::VWord;
    QTest::newRow("IBit") << AreaKind::IBit;
    QTest::newRow("QBit") << AreaKind::QBit;
}

void HighDpiTest::controlsScaleWithTheWindow() {
    QFETCH(AreaKind, area);
    RecordingMessages messages;
    ConversionWindow window(area, messages);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.devicePixelRatio(), 2.0);
    QWidget *client = window.centralWidget();
    QCOMPARE(client->size(), client->sizeHint());
    const QImage image = client->grab().toImage();
    QCOMPARE(image.size(), client->size() * 2);
    // Each control is found at twice its designed position: the read-only
    // cells by their grey, the input field by its white.
    const auto colourAt = [&](const QWidget *control) {
        return image.pixelColor(control->geometry().center() * 2);
    };
    for (int row = 2; row <= 8; ++row) {
        QCOMPARE(colourAt(window.plcCell(row)), QColor(0xC8, 0xC8, 0xC8));
        QCOMPARE(colourAt(window.modbusCell(row)), QColor(0xC8, 0xC8, 0xC8));
    }
    const QLineEdit *input = window.inputField();
    QCOMPARE(image.pixelColor(QPoint(input->geometry().left() + 6, input->geometry().top() + 4) * 2),
             input->palette().color(QPalette::Base));

    for (const QLabel *label : client->findChildren<QLabel *>()) {
        const QFontMetricsF metrics(label->font(), &window);
        QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
    }
}

int main(int argc, char *argv[]) {
    // A 4K screen: the default offscreen one is too small for the window at
    // twice the density and would squeeze it.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TARNOVEL_4K_SCREEN);
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    HighDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "high_dpi_test.moc"
