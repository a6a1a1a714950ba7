#include "tests/recording_messages.h"
#include "windows/conversion_window.h"
#include "windows/twips.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using tarnovel::AreaKind;
using tarnovel::ConversionWindow;

namespace {

QStringList modbusTexts(const ConversionWindow &window) {
    QStringList texts;
    for (int row = 1; row <= 8; ++row) {
        texts << window.modbusCell(row)->text();
    }
    return texts;
}

QStringList plcTexts(const ConversionWindow &window) {
    QStringList texts;
    for (int row = 2; row <= 8; ++row) {
        texts << window.plcCell(row)->text();
    }
    return texts;
}

void enter(ConversionWindow &window, const QString &input, const QString &start) {
    window.inputField()->setText(input);
    if (window.startField() != nullptr) {
        window.startField()->setText(start);
    }
}

} // namespace

class ConversionWindowTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void startsWithDefaultsAndEmptyCells_data();
    void startsWithDefaultsAndEmptyCells();
    void generateWritesTheTable_data();
    void generateWritesTheTable();
    void refusedGenerateLeavesEveryCell_data();
    void refusedGenerateLeavesEveryCell();
    void layoutFollowsTheTwipsTables();
    void accessibleNamesComeFromHeaderAndRow_data();
    void accessibleNamesComeFromHeaderAndRow();
    void resultCellsAreReadOnly();
};

void ConversionWindowTest::startsWithDefaultsAndEmptyCells_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("defaultText");
    QTest::newRow("VBit") << AreaKind::VBit << QStringLiteral("Kestrune—V位地址区") << QStringLiteral("0.0");
    QTest::newRow("VWord") << AreaKind::VWord << QStringLiteral("Kestrune—V字地址区") << QStringLiteral("0");
    QTest::newRow("IBit") << AreaKind::IBit << QStringLiteral("Kestrune—I位地址区") << QStringLiteral("0.0");
    QTest::newRow("QBit") << AreaKind::QBit << QStringLiteral("Kestrune—Q位地址区") << QStringLiteral("0.0");
}

void ConversionWindowTest::startsWithDefaultsAndEmptyCells() {
    QFETCH(AreaKind, area);
    QFETCH(QString, caption);
    QFETCH(QString, defaultText);
    RecordingMessages messages;
    ConversionWindow window(area, messages);
    QCOMPARE(window.windowTitle(), caption);
    QCOMPARE(window.inputField()->text(), defaultText);
    const bool vWindow = area == AreaKind::VBit || area == AreaKind::VWord;
    QCOMPARE(window.startField() != nullptr, vWindow);
    if (vWindow) {
        QCOMPARE(window.startField()->text(), QStringLiteral("0"));
    }
    for (int index = 1; index <= 15; ++index) {
        QVERIFY(window.resultCell(index)->text().isEmpty());
    }
    QCOMPARE(window.generateButton()->text(), QStringLiteral("生  成"));
}

void ConversionWindowTest::generateWritesTheTable_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("plc");
    QTest::addColumn<QStringList>("modbus");

    QTest::newRow("V 100.0 start 0") << AreaKind::VBit << "100.0"
                                     << "0" << QStringList{"100.1", "100.2", "100.3", "100.4",
                                                           "100.5", "100.6", "100.7"}
                                     << QStringList{"40051.08", "40051.09", "40051.10", "40051.11",
                                                    "40051.12", "40051.13", "40051.14", "40051.15"};
    QTest::newRow("VW 5 start 3") << AreaKind::VWord << "5"
                                  << "3" << QStringList{"7", "9", "11", "13", "15", "17", "19"}
                                  << QStringList{"40002", "40003", "40004", "40005",
                                                 "40006", "40007", "40008", "40009"};
    QTest::newRow("I 12.3") << AreaKind::IBit << "12.3"
                            << "" << QStringList{"12.4", "12.5", "12.6", "12.7", "13.0", "13.1", "13.2"}
                            << QStringList{"10100", "10101", "10102", "10103",
                                           "10104", "10105", "10106", "10107"};
    QTest::newRow("Q 1.5 pasted with blanks")
        << AreaKind::QBit << " 1.5 "
        << "" << QStringList{"1.6", "1.7", "2.0", "2.1", "2.2", "2.3", "2.4"}
        << QStringList{"00014", "00015", "00016", "00017", "00018", "00019", "00020", "00021"};
}

void ConversionWindowTest::generateWritesTheTable() {
    QFETCH(AreaKind, area);
    QFETCH(QString, input);
    QFETCH(QString, start);
    QFETCH(QStringList, plc);
    QFETCH(QStringList, modbus);
    RecordingMessages messages;
    ConversionWindow window(area, messages);
    enter(window, input, start);
    QTest::mouseClick(window.generateButton(), Qt::LeftButton);
    QCOMPARE(messages.shown, QStringList());
    QCOMPARE(plcTexts(window), plc);
    QCOMPARE(modbusTexts(window), modbus);
    QCOMPARE(window.inputField()->text(), input); // Text2 is never written
}

void ConversionWindowTest::refusedGenerateLeavesEveryCell_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("message");
    QTest::newRow("I 0.8") << AreaKind::IBit << "0.8"
                           << "" << QStringLiteral("输 入 地 址 错 误 !");
    QTest::newRow("I empty") << AreaKind::IBit << ""
                             << "" << QStringLiteral("请输入I地址 !");
    QTest::newRow("Q empty") << AreaKind::QBit << ""
                             << "" << QStringLiteral("请输入Q地址 !");
    QTest::newRow("VW 101 start 0") << AreaKind::VWord << "101"
                                    << "0" << QStringLiteral("输 入 地 址 错 误 !");
    QTest::newRow("V empty start") << AreaKind::VBit << "1.0"
                                   << "" << QStringLiteral("请输入通讯起始地址 !");
    QTest::newRow("V 1..0") << AreaKind::VBit << "1..0"
                            << "0" << QStringLiteral("地址只能由数字和小数点组成 !");
    QTest::newRow("V empty") << AreaKind::VBit << ""
                             << "0" << QStringLiteral("请输入V地址 !");
    QTest::newRow("VW 9000000.5 start 0") << AreaKind::VWord << "9000000.5"
                                          << "0" << QStringLiteral("输 入 地 址 错 误 !");
    QTest::newRow("I 524287") << AreaKind::IBit << "524287"
                              << "" << QStringLiteral("地址超出可计算范围 !");
    QTest::newRow("VW 100 start 1,0") << AreaKind::VWord << "100"
                                      << "1,0" << QStringLiteral("通讯起始地址必须是数字 !");
    QTest::newRow("VW 100 start 16777216") << AreaKind::VWord << "100"
                                           << "16777216" << QStringLiteral("通讯起始地址超出可计算范围 !");
}

void ConversionWindowTest::refusedGenerateLeavesEveryCell() {
    QFETCH(AreaKind, area);
    QFETCH(QString, input);
    QFETCH(QString, start);
    QFETCH(QString, message);
    RecordingMessages messages;
    ConversionWindow window(area, messages);
    enter(window, QStringLiteral("1"), QStringLiteral("1"));
    window.generate();
    QVERIFY(messages.shown.isEmpty());
    const QStringList plcBefore = plcTexts(window);
    const QStringList modbusBefore = modbusTexts(window);

    enter(window, input, start);
    QTest::mouseClick(window.generateButton(), Qt::LeftButton);
    QCOMPARE(messages.shown, QStringList{message});
    QCOMPARE(plcTexts(window), plcBefore);
    QCOMPARE(modbusTexts(window), modbusBefore);
    QCOMPARE(window.inputField()->text(), input);
}

void ConversionWindowTest::layoutFollowsTheTwipsTables() {
    RecordingMessages messages;
    ConversionWindow vBits(AreaKind::VBit, messages);
    ConversionWindow iBits(AreaKind::IBit, messages);
    ConversionWindow vWords(AreaKind::VWord, messages);
    QCOMPARE(vBits.inputField()->geometry(), tarnovel::twips::rect(1080, 960, 1335, 495));
    QCOMPARE(vBits.modbusCell(8)->geometry(), tarnovel::twips::rect(3240, 960 + 7 * 720, 1815, 495));
    QCOMPARE(vBits.startField()->geometry(), tarnovel::twips::rect(1080, 6960, 1335, 495));
    QCOMPARE(iBits.plcCell(5)->geometry(), tarnovel::twips::rect(960, 960 + 4 * 720, 1335, 495));
    QCOMPARE(iBits.generateButton()->geometry(), tarnovel::twips::rect(3360, 6960, 1575, 495));
    QCOMPARE(vWords.generateButton()->geometry(), tarnovel::twips::rect(3480, 6960, 1575, 495));
    QCOMPARE(vBits.centralWidget()->sizeHint(), tarnovel::twips::size(5610, 7935));
    QCOMPARE(iBits.centralWidget()->sizeHint(), tarnovel::twips::size(5475, 7935));
    QCOMPARE(vBits.inputField()->font().pointSizeF(), 15.75);
}

void ConversionWindowTest::accessibleNamesComeFromHeaderAndRow_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::addColumn<QString>("control"); // plc or modbus with a row, start, button
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::newRow("V plc 3") << AreaKind::VBit << "plc" << 3 << QStringLiteral("V 位地址 第3行");
    QTest::newRow("V modbus 3") << AreaKind::VBit << "modbus" << 3 << QStringLiteral("Modbus地址 第3行");
    QTest::newRow("I plc 1") << AreaKind::IBit << "plc" << 1 << QStringLiteral("I 位地址 第1行");
    QTest::newRow("VW plc 8") << AreaKind::VWord << "plc" << 8 << QStringLiteral("V 字地址 第8行");
    QTest::newRow("VW start") << AreaKind::VWord << "start" << 0 << QStringLiteral("通讯起始地址");
    QTest::newRow("Q button") << AreaKind::QBit << "button" << 0 << QStringLiteral("生成");
}

void ConversionWindowTest::accessibleNamesComeFromHeaderAndRow() {
    QFETCH(AreaKind, area);
    QFETCH(QString, control);
    QFETCH(int, row);
    QFETCH(QString, name);
    RecordingMessages messages;
    ConversionWindow window(area, messages);
    QWidget *widget = window.generateButton();
    if (control == "plc") {
        widget = window.plcCell(row);
    } else if (control == "modbus") {
        widget = window.modbusCell(row);
    } else if (control == "start") {
        widget = window.startField();
    }
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

void ConversionWindowTest::resultCellsAreReadOnly() {
    RecordingMessages messages;
    ConversionWindow window(AreaKind::IBit, messages);
    window.generate();
    QLineEdit *cell = window.modbusCell(3);
    const QString before = cell->text();
    QTest::keyClicks(cell, "99");
    QTest::keyClick(cell, Qt::Key_Backspace);
    QCOMPARE(cell->text(), before);
    QVERIFY(cell->isReadOnly());
}

QTEST_MAIN(ConversionWindowTest)
#include "conversion_window_test.moc"
