// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The look-up window's wiring: each cell shows what the model gives for the
// typed text, a failure shows its reason instead of the table, and the
// settings outlive the window. The arithmetic itself is tested in the model.
#include "conversion/address_model.h"
#include "tests/recording_messages.h"
#include "windows/common/location_words.h"
#include "windows/lookup_window.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using tarnovel::CpuFamily;
using tarnovel::LookupWindow;

namespace {

QString padded(std::uint32_t number, int digits) {
    return QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
}

} // namespace

class LookupWindowTest final : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_folder;
    std::unique_ptr<QSettings> settings() const {
        return std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("lookup.ini")),
                                           QSettings::IniFormat);
    }

  private slots:
    void cellsShowTheModelsPlace_data();
    void cellsShowTheModelsPlace();
    void settingsOutliveTheWindow();
    void s7_1200ShowsTheHoldAreasWords();
    void copyPutsTheTableOnTheClipboard();
    void ctrlLOpensItBesideTheWorkingWindow_data();
    void ctrlLOpensItBesideTheWorkingWindow();
};

void LookupWindowTest::cellsShowTheModelsPlace_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("start");
    QTest::addColumn<CpuFamily>("family");
    const auto smart = CpuFamily::Smart;
    QTest::newRow("V100.0 start 0") << "V100.0"
                                    << "0" << smart;
    QTest::newRow("40051.08 start 0") << "40051.08"
                                      << "0" << smart;
    QTest::newRow("VW100 start VB100") << "VW100"
                                       << "VB100" << smart;
    QTest::newRow("400051 start 100") << "400051"
                                      << "100" << smart;
    QTest::newRow("VD100") << "VD100"
                           << "0" << smart;
    QTest::newRow("VB101") << "VB101"
                           << "0" << smart;
    QTest::newRow("hr:0x32") << "hr:0x32"
                             << "0" << smart;
    QTest::newRow("AIW4") << "AIW4"
                          << "0" << smart;
    QTest::newRow("ir 2") << "ir 2"
                          << "0" << smart;
    QTest::newRow("I12.3") << "I12.3"
                           << "0" << smart;
    QTest::newRow("10100") << "10100"
                           << "0" << smart;
    QTest::newRow("Q1.5") << "Q1.5"
                          << "0" << smart;
    QTest::newRow("00014") << "00014"
                           << "0" << smart;
    QTest::newRow("VW0 start 100, below the start") << "VW0"
                                                    << "100" << smart;
    QTest::newRow("Q20.0 S7-200, beyond its slave library") << "Q20.0"
                                                            << "0" << CpuFamily::S7_200;
    QTest::newRow("Q20.0 SMART") << "Q20.0"
                                 << "0" << smart;
    QTest::newRow("VW101, straddling two registers") << "VW101"
                                                     << "0" << smart;
    QTest::newRow("MW10, not mapped") << "MW10"
                                      << "0" << smart;
    QTest::newRow("empty") << ""
                           << "0" << smart;
}

void LookupWindowTest::cellsShowTheModelsPlace() {
    QFETCH(QString, input);
    QFETCH(QString, start);
    QFETCH(CpuFamily, family);
    LookupWindow window(settings());
    window.familyBox()->setCurrentIndex(family == CpuFamily::S7_200 ? 0 : 1);
    window.startField()->setText(start);
    QTest::keyClicks(window.addressField(), input);

    const tarnovel::ModbusSettings modbus{
        std::get<std::uint32_t>(tarnovel::parseStartAddress(start.toStdString())), family};
    const auto result = tarnovel::convertAddress(input.toStdString(), modbus);
    if (const auto *failure = tarnovel::failureOf(result)) {
        QCOMPARE(window.resultTable()->rowCount(), 0);
        QCOMPARE(window.reasonLabel()->text(), tarnovel::words::failureReason(*failure, input.toStdString()));
        QVERIFY(!window.copyButton()->isEnabled());
        return;
    }
    const auto &[plc, location] = std::get<tarnovel::AddressConversion>(result);
    QCOMPARE(window.value(QStringLiteral("PLC 地址")), QString::fromStdString(tarnovel::plcText(plc)));
    QCOMPARE(window.value(QStringLiteral("Modbus 区")), tarnovel::words::tableName(location.table));
    if (const auto r5 = tarnovel::reference5(location)) {
        QVERIFY(window.value(QStringLiteral("5位地址")).startsWith(padded(*r5, 5)));
    }
    if (const auto r6 = tarnovel::reference6(location)) {
        QVERIFY(window.value(QStringLiteral("6位地址")).startsWith(padded(*r6, 6)));
    }
    if (location.bit) {
        QVERIFY(
            window.value(QStringLiteral("6位地址")).endsWith(QLatin1Char('.') + padded(*location.bit, 2)));
        QCOMPARE(window.value(QStringLiteral("位")), tarnovel::words::bitNumber(*location.bit));
    }
    if (location.offset >= 0) {
        QCOMPARE(window.value(QStringLiteral("协议地址")), tarnovel::words::protocolAddress(location.offset));
    }
    QVERIFY(window.value(QStringLiteral("数量")).startsWith(QString::number(location.count)));
    QCOMPARE(window.value(QStringLiteral("功能码")), tarnovel::words::functionCodes(location.table));
    // A VD lists its words, a VW its bytes, each under its own heading.
    const bool words = plc.area == tarnovel::PlcArea::VD;
    const QString parts = window.value(words ? QStringLiteral("组成字") : QStringLiteral("组成字节"));
    for (const auto &part : tarnovel::partsOf(plc)) {
        QVERIFY(parts.contains(QString::fromStdString(tarnovel::plcText(part))));
    }
    if (words) {
        QVERIFY(window.value(QStringLiteral("组成字节")).isEmpty());
    }
    const QStringList warnings = tarnovel::words::warnings(location.warnings, family);
    for (const QString &warning : warnings) {
        QVERIFY(window.value(QStringLiteral("提示")).contains(warning));
    }
    QCOMPARE(window.value(QStringLiteral("提示")) == QStringLiteral("无"), warnings.isEmpty());
}

// The S7-1200: MB_HOLD_REG's area and HR_Start_Offset in place of the
// start address, TIA Portal's names, and the rule that gave the result.
void LookupWindowTest::s7_1200ShowsTheHoldAreasWords() {
    LookupWindow window(settings());
    window.familyBox()->setCurrentIndex(window.familyBox()->findText(QStringLiteral("S7-1200")));
    auto *offset = window.findChild<QSpinBox *>(QStringLiteral("lookupHoldOffset"));
    QVERIFY(offset != nullptr && !offset->isHidden());
    window.startField()->setText(QStringLiteral("P#DB10.DBX0.0 WORD 100"));
    QTest::keyClicks(window.addressField(), QStringLiteral("%DB10.DBD8"));
    QCOMPARE(window.value(QStringLiteral("PLC 地址")), QStringLiteral("%DB10.DBD8"));
    QVERIFY(window.value(QStringLiteral("5位地址")).startsWith(QStringLiteral("40005")));
    QCOMPARE(window.value(QStringLiteral("组成字")), QStringLiteral("%DB10.DBW8、%DB10.DBW10"));
    QCOMPARE(window.value(QStringLiteral("依据")),
             QStringLiteral("S7-1200 MB_SERVER：40001 是 MB_HOLD_REG 的首字 %DB10.DBW0"));
    offset->setValue(20);
    QVERIFY(window.value(QStringLiteral("5位地址")).startsWith(QStringLiteral("40025")));
    window.addressField()->setText(QStringLiteral("40031"));
    QCOMPARE(window.value(QStringLiteral("PLC 地址")), QStringLiteral("%DB10.DBW20"));
    window.addressField()->setText(QStringLiteral("40011"));
    QVERIFY(window.reasonLabel()->text().contains(QStringLiteral("HR_Start_Offset 20")));
    window.addressField()->setText(QStringLiteral("%QW0"));
    QCOMPARE(window.reasonLabel()->text(), tarnovel::words::failureReason(tarnovel::Failure::OutputWord));
    window.startField()->setText(QStringLiteral("VB100"));
    QVERIFY(window.reasonLabel()->text().contains(QStringLiteral("MB_HOLD_REG")));

    // Back on the SMART, the start address is the V byte it was, and the offset goes.
    window.familyBox()->setCurrentIndex(window.familyBox()->findText(QStringLiteral("S7-200 SMART")));
    QVERIFY(offset->isHidden());
    QCOMPARE(window.startField()->text(), QStringLiteral("0"));
}

void LookupWindowTest::settingsOutliveTheWindow() {
    {
        LookupWindow window(settings());
        QCOMPARE(window.startField()->text(), QStringLiteral("0"));
        QCOMPARE(window.familyBox()->currentText(), QStringLiteral("S7-200 SMART"));
        window.startField()->setText(QStringLiteral("VB100"));
        window.familyBox()->setCurrentIndex(0);
    }
    LookupWindow again(settings());
    QCOMPARE(again.startField()->text(), QStringLiteral("VB100"));
    QCOMPARE(again.familyBox()->currentText(), QStringLiteral("S7-200"));
    again.startField()->setText(QStringLiteral("0"));
    again.familyBox()->setCurrentIndex(1);
}

void LookupWindowTest::copyPutsTheTableOnTheClipboard() {
    LookupWindow window(settings());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.addressField()->setText(QStringLiteral("VD100"));
    QApplication::clipboard()->clear();
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString copied = QApplication::clipboard()->text();
    QCOMPARE(copied, window.tableText());
    QCOMPARE(copied.count(QLatin1Char('\n')), window.resultTable()->rowCount());
    QVERIFY(copied.startsWith(QStringLiteral("PLC 地址\tVD100\n")));
    QApplication::clipboard()->clear();
    QTest::mouseClick(window.copyButton(), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

void LookupWindowTest::ctrlLOpensItBesideTheWorkingWindow_data() {
    // Where the working window stands, as a share of the width the screen
    // leaves it, and where the look-up must then open.
    QTest::addColumn<double>("where");
    QTest::addColumn<QString>("side");
    QTest::newRow("at the left edge") << 0.0 << "right";
    QTest::newRow("at the right edge") << 1.0 << "left";
    QTest::newRow("in the middle, no room either side") << 0.5 << "below the menu";
}

void LookupWindowTest::ctrlLOpensItBesideTheWorkingWindow() {
    QFETCH(double, where);
    QFETCH(QString, side);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
    RecordingMessages messages;
    tarnovel::WindowSwitcher switcher(messages, {}, [] {});
    switcher.start();
    auto *working = qobject_cast<QMainWindow *>(switcher.window(tarnovel::WindowId::VBit));
    QVERIFY(QTest::qWaitForWindowActive(working));
    const QRect screen = working->screen()->availableGeometry();
    working->move(screen.left() + int(where * (screen.width() - working->frameGeometry().width())),
                  screen.top());
    QTest::keyClick(working, Qt::Key_L, Qt::ControlModifier);
    QWidget *lookup = switcher.existingWindow(tarnovel::WindowId::Lookup);
    QVERIFY(lookup != nullptr && lookup->isVisible());
    QVERIFY(working->isVisible());
    // Whole on the 1366x768 screen, and never over the working window's menu.
    const QRect placed = lookup->frameGeometry();
    QVERIFY(screen.contains(placed));
    const QWidget *menu = working->menuWidget();
    QVERIFY(!placed.intersects(QRect(menu->mapToGlobal(QPoint(0, 0)), menu->size())));
    if (side == QStringLiteral("right")) {
        QVERIFY(placed.left() > working->frameGeometry().right());
    } else if (side == QStringLiteral("left")) {
        QVERIFY(placed.right() < working->frameGeometry().left());
    }
    QVERIFY(messages.shown.isEmpty());
}

QTEST_MAIN(LookupWindowTest)
#include "lookup_window_test.moc"
