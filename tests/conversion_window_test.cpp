// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/address_model.h"
#include "tests/recording_messages.h"
#include "windows/conversion/conversion_window.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using tarnovel::AreaKind;
using tarnovel::ConversionWindow;

namespace {

// Reads the Modbus column from top to bottom. Rows are counted from 1 in the window, unlike the
// zero-based rows of the conversion tables.
QStringList modbusTexts(const ConversionWindow &window) {
    QStringList texts;
    for (int row = 1; row <= 8; ++row) {
        texts << window.modbusCell(row)->text();
    }
    return texts;
}

// Starts at row 2 because the PLC text of row 1 is the typed address, which the tests check
// through inputField(). The result has seven entries against the eight of modbusTexts().
QStringList plcTexts(const ConversionWindow &window) {
    QStringList texts;
    for (int row = 2; row <= 8; ++row) {
        texts << window.plcCell(row)->text();
    }
    return texts;
}

// Sets the texts directly, without key events, so a test can enter what typing may not allow, such
// as blanks or "1..0". Windows without a start field return nullptr for it, and the start is then
// ignored.
void enter(ConversionWindow &window, const QString &input, const QString &start) {
    window.inputField()->setText(input);
    if (window.startField() != nullptr) {
        window.startField()->setText(start);
    }
}

} // namespace

// Qt Test runs the private slots in turn. A slot ending in _data fills a table first, and the slot
// of the same name without the suffix then runs once per row, reading the columns with QFETCH. The
// tests build their own window and message recorder, so none depends on another. The recorder is
// declared before the window because the window reports to it and must be destroyed first.
class ConversionWindowTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void startsWithDefaultsAndEmptyCells_data();
    void startsWithDefaultsAndEmptyCells();
    void generateWritesTheTable_data();
    void generateWritesTheTable();
    void refusedGenerateLeavesEveryCell_data();
    void refusedGenerateLeavesEveryCell();
    void tooltipsAgreeWithTheModel_data();
    void tooltipsAgreeWithTheModel();
    void tooltipsStayWithTheirTable();
    void copyTableCopiesTheCells();
    void copyTableIsOfferedInTheMenus();
    void tabOrderRunsFromAddressToGenerate_data();
    void tabOrderRunsFromAddressToGenerate();
    void accessibleNamesComeFromHeaderAndRow_data();
    void accessibleNamesComeFromHeaderAndRow();
    void resultCellsAreReadOnly();
    void enterGeneratesLikeTheButton_data();
    void enterGeneratesLikeTheButton();
};

void ConversionWindowTest::startsWithDefaultsAndEmptyCells_data() {
    // The column names and types must match the QFETCH lines of the test exactly, and each row
    // streams its values in column order; a mismatch shows up only when the test runs.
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
    // Fifteen cells are eight Modbus numbers plus the PLC addresses of rows 2 to 8.
    for (int index = 1; index <= 15; ++index) {
        QVERIFY(window.resultCell(index)->text().isEmpty());
    }
    // The comparison is exact, so the two blanks inside the caption count. The accessible name of
    // the same button has none.
    QCOMPARE(window.generateButton()->text(), QStringLiteral("生  成"));
}

void ConversionWindowTest::generateWritesTheTable_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("start");
    // Seven texts, for rows 2 to 8, while the modbus column below lists eight.
    QTest::addColumn<QStringList>("plc");
    QTest::addColumn<QStringList>("modbus");

    QTest::newRow("V 100.0 start 0") << AreaKind::VBit << "100.0"
                                     << "0" << QStringList{"100.1", "100.2", "100.3", "100.4",
                                                           "100.5", "100.6", "100.7"}
                                     << QStringList{"40051.08", "40051.09", "40051.10", "40051.11",
                                                    "40051.12", "40051.13", "40051.14", "40051.15"};
    // An odd word needs an odd start. Word 5 lies one register past start 3, hence 40002 in the
    // first row.
    QTest::newRow("VW 5 start 3") << AreaKind::VWord << "5"
                                  << "3" << QStringList{"7", "9", "11", "13", "15", "17", "19"}
                                  << QStringList{"40002", "40003", "40004", "40005",
                                                 "40006", "40007", "40008", "40009"};
    // The start is empty because this window has no field for it and enter() drops the value.
    QTest::newRow("I 12.3") << AreaKind::IBit << "12.3"
                            << "" << QStringList{"12.4", "12.5", "12.6", "12.7", "13.0", "13.1", "13.2"}
                            << QStringList{"10100", "10101", "10102", "10103",
                                           "10104", "10105", "10106", "10107"};
    // The start counts as 2, its whole digits, so word 4 is 40001 + (4 - 2) / 2 = 40002.
    QTest::newRow("VW 4 start 2.5 pasted")
        << AreaKind::VWord << "4"
        << "2.5" << QStringList{"6", "8", "10", "12", "14", "16", "18"}
        << QStringList{"40002", "40003", "40004", "40005", "40006", "40007", "40008", "40009"};
    // The blanks are ignored by the conversion, which gives 1 + 8 + 5 = 14, but they have to
    // remain in the field afterwards.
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
    // A click on the button, not a call of generate(), so the connection between the two is tested
    // as well.
    QTest::mouseClick(window.generateButton(), Qt::LeftButton);
    // Checked before the cells, so that an unexpected refusal fails with its message text instead
    // of a list of wrong cells.
    QCOMPARE(messages.shown, QStringList());
    QCOMPARE(plcTexts(window), plc);
    QCOMPARE(modbusTexts(window), modbus);
    QCOMPARE(window.inputField()->text(), input); // Text2 is never written
}

// The message texts are compared exactly, with their inner blanks. An empty address names the area
// in its message, so I, Q and V have rows of their own.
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
    // Word and start differ in parity: 101 is odd and 0 is even.
    QTest::newRow("VW 101 start 0") << AreaKind::VWord << "101"
                                    << "0" << QStringLiteral("输 入 地 址 错 误 !");
    // The address is valid here, so the missing start is the only thing to report.
    QTest::newRow("V empty start") << AreaKind::VBit << "1.0"
                                   << "" << QStringLiteral("请输入通讯起始地址 !");
    QTest::newRow("V 1..0") << AreaKind::VBit << "1..0"
                            << "0" << QStringLiteral("地址只能由数字和小数点组成 !");
    QTest::newRow("V empty") << AreaKind::VBit << ""
                             << "0" << QStringLiteral("请输入V地址 !");
    // The fraction alone causes the refusal, since 9000000 is even like the start.
    QTest::newRow("VW 9000000.5 start 0") << AreaKind::VWord << "9000000.5"
                                          << "0" << QStringLiteral("输 入 地 址 错 误 !");
    QTest::newRow("I 524287") << AreaKind::IBit << "524287"
                              << "" << QStringLiteral("地址超出可计算范围 !");
    // A comma does not count as a decimal point.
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
    // The pair 1 and 1 is valid in all four windows: it reads as bit 1.0, or as a word with the
    // parity of its start. The table it fills is needed because in an empty window cells left
    // alone could not be told from cells that were cleared.
    enter(window, QStringLiteral("1"), QStringLiteral("1"));
    window.generate();
    QVERIFY(messages.shown.isEmpty());
    const QStringList plcBefore = plcTexts(window);
    const QStringList modbusBefore = modbusTexts(window);

    enter(window, input, start);
    QTest::mouseClick(window.generateButton(), Qt::LeftButton);
    // Comparing the whole list also fails when the refusal is reported twice.
    QCOMPARE(messages.shown, QStringList{message});
    QCOMPARE(plcTexts(window), plcBefore);
    QCOMPARE(modbusTexts(window), modbusBefore);
    // The refused text stays in the field and is not replaced by the last good one.
    QCOMPARE(window.inputField()->text(), input);
}

void ConversionWindowTest::tooltipsAgreeWithTheModel_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("start");
    // The area letters the model's parser expects in front of the address: "V" with row text
    // "100.1" is parsed as "V100.1".
    QTest::addColumn<QString>("prefix");
    QTest::newRow("V 100.0 start 0") << AreaKind::VBit << "100.0"
                                     << "0"
                                     << "V";
    // Byte 0 lies below start 1, so row 1 takes the branch for places before the start; rows 2 to
    // 8 run from 1.0 to 1.6 and take the normal one.
    QTest::newRow("V 0.74 start 1") << AreaKind::VBit << "0.74"
                                    << "1"
                                    << "V";
    // Word 19994 is register 49998, so row 3 is 50000, beyond what a five-digit reference starting
    // with 4 can show.
    QTest::newRow("VW 19994 start 0") << AreaKind::VWord << "19994"
                                      << "0"
                                      << "VW";
    // The table passes from byte 31 into byte 32 at row 3.
    QTest::newRow("I 31.6") << AreaKind::IBit << "31.6"
                            << ""
                            << "I";
    QTest::newRow("Q 1.5") << AreaKind::QBit << "1.5"
                           << ""
                           << "Q";
}

// Each Modbus cell's tooltip names the 6-digit reference and the protocol
// address that the exact model gives for the PLC address of its row.
void ConversionWindowTest::tooltipsAgreeWithTheModel() {
    QFETCH(AreaKind, area);
    QFETCH(QString, input);
    QFETCH(QString, start);
    QFETCH(QString, prefix);
    RecordingMessages messages;
    ConversionWindow window(area, messages);
    enter(window, input, start);
    window.generate();
    const tarnovel::ModbusSettings settings{start.toUInt(), tarnovel::CpuFamily::Smart};
    for (int row = 1; row <= 8; ++row) {
        // Row 1 counts the typed address at one decimal, as its Modbus number does.
        const QString plc = row == 1 && input == "0.74" ? QStringLiteral("0.7") : window.plcCell(row)->text();
        const auto model = tarnovel::convertAddress((prefix + plc).toStdString(), settings);
        // std::get throws if the model refused the address, so a new data row must give eight
        // addresses that the model accepts.
        const auto &location = std::get<tarnovel::AddressConversion>(model).location;
        const QString tooltip = window.modbusCell(row)->toolTip();
        // The data tag names only the table, so the row number and the full tooltip are put into
        // the failure text.
        const QString where = QStringLiteral("row %1: %2").arg(row).arg(tooltip);
        // A place below the start has no reference to show. Otherwise the number is padded with
        // zeros to six digits, so Q 1.5 is looked for as 000014.
        if (const auto r6 = tarnovel::reference6(location)) {
            QVERIFY2(tooltip.contains(QStringLiteral("%1").arg(*r6, 6, 10, QLatin1Char('0'))),
                     qPrintable(where));
            QVERIFY2(tooltip.contains(QStringLiteral("协议地址 %1（").arg(location.offset)),
                     qPrintable(where));
        } else {
            QVERIFY2(tooltip.contains(QStringLiteral("低于通讯起始地址")), qPrintable(where));
        }
        // Checked in both directions: a missing notice fails, and so does one that appears without
        // the model's warning.
        QCOMPARE(tooltip.contains(QStringLiteral("不映射")),
                 tarnovel::has(location.warnings, tarnovel::Warning::BeyondFamilyLimit));
    }
}

void ConversionWindowTest::tooltipsStayWithTheirTable() {
    RecordingMessages messages;
    ConversionWindow window(AreaKind::VBit, messages);
    // Before the first table there is nothing to explain, so the tooltip must be empty.
    QCOMPARE(window.modbusCell(1)->toolTip(), QString());
    enter(window, QStringLiteral("100.0"), QStringLiteral("0"));
    window.generate();
    const QString first = window.modbusCell(1)->toolTip();
    // With start 0, byte 100 has the offset 100 / 2 = 50, which is 0x0032 in hexadecimal, and the
    // register 40001 + 50. Bit 0 of this byte is bit 8 of the register.
    QCOMPARE(first, QStringLiteral("保持寄存器 40051（400051） · 协议地址 50（0x0032） · 读 03 / 写 06、16 · "
                                   "第8位，高字节 VB100"));
    // The start changes along with the refused address. A tooltip worked out from the fields
    // instead of the last table would now differ.
    enter(window, QStringLiteral("0.8"), QStringLiteral("2"));
    window.generate();
    // Makes sure the second attempt really was refused; otherwise the comparison below would show
    // nothing.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(window.modbusCell(1)->toolTip(), first);
}

void ConversionWindowTest::copyTableCopiesTheCells() {
    RecordingMessages messages;
    ConversionWindow window(AreaKind::QBit, messages);
    // There is no table to copy yet, so the action must be disabled until a generate has
    // succeeded.
    QVERIFY(!window.copyTableAction()->isEnabled());
    enter(window, QStringLiteral("1.5"), QString());
    window.generate();
    QVERIFY(window.copyTableAction()->isEnabled());
    // Cleared so that the text found later can only come from this copy.
    QGuiApplication::clipboard()->clear();
    // A shortcut only fires in a window on screen, with the focus in the field.
    window.show();
    // Activation is asynchronous, and without an active window neither the focus nor the shortcut
    // would work.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.inputField()->setFocus();
    QTest::keyClick(window.inputField(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window.inputField()->text(), QStringLiteral("1.5")); // the filter saw no character
    // A header line, then one line per row, with a tab between the columns and a line feed after
    // each line, the last one included.
    QString expected = QStringLiteral("Q 位地址\tModbus地址\n");
    for (int row = 1; row <= 8; ++row) {
        expected += window.plcCell(row)->text() + QLatin1Char('\t') + window.modbusCell(row)->text() +
                    QLatin1Char('\n');
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    // The expected text was built from the cells themselves, so fixed values at both ends are
    // needed to notice cells that are wrong or empty: 1.5 is 1 + 8 + 5 = 14 and 2.4 is 1 + 16 + 4
    // = 21.
    QVERIFY(expected.startsWith(QStringLiteral("Q 位地址\tModbus地址\n1.5\t00014\n1.6\t00015\n")));
    QVERIFY(expected.endsWith(QStringLiteral("\n2.4\t00021\n")));
}

void ConversionWindowTest::copyTableIsOfferedInTheMenus() {
    RecordingMessages messages;
    ConversionWindow window(AreaKind::VWord, messages);
    const auto menu = window.createCellMenu(window.modbusCell(3));
    // The copy action alone would make one entry, so a larger count shows that it was added to the
    // standard menu and did not replace it.
    QVERIFY(menu->actions().size() > 2); // Qt's own entries stay
    QCOMPARE(menu->actions().last(), window.copyTableAction());
    // With this policy Qt builds the context menu from the widget's own actions, so the policy and
    // the action in the list are both needed for the entry to appear.
    QCOMPARE(window.centralWidget()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(window.centralWidget()->actions().contains(window.copyTableAction()));
    QCOMPARE(window.copyTableAction()->text(), QStringLiteral("复制表格"));
}

// One window with a start field and one without are enough to cover both tab chains.
void ConversionWindowTest::tabOrderRunsFromAddressToGenerate_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::newRow("VBit") << AreaKind::VBit;
    QTest::newRow("IBit") << AreaKind::IBit;
}

void ConversionWindowTest::tabOrderRunsFromAddressToGenerate() {
    QFETCH(AreaKind, area);
    RecordingMessages messages;
    ConversionWindow window(area, messages);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.inputField()->setFocus();
    QList<QWidget *> order{window.inputField()};
    for (int i = 0; i < 3; ++i) {
        // The focus widget is read again on each pass, because the key must go to wherever the
        // previous Tab led.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget();
    }
    // With a start field there are three stops, so the third Tab returns to the address. Without
    // one there are two, and the third Tab lands on the button again. A result cell in the chain
    // would break either list.
    const QList<QWidget *> expected = window.startField() != nullptr
                                          ? QList<QWidget *>{window.inputField(), window.startField(),
                                                             window.generateButton(), window.inputField()}
                                          : QList<QWidget *>{window.inputField(), window.generateButton(),
                                                             window.inputField(), window.generateButton()};
    QCOMPARE(order, expected);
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
    // The row is 0 where the control has none; the test does not use it then.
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
    // The button is the default, so a control text other than plc, modbus or start selects it.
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
    // The name joins the column header and the row number, since a cell has no label of its own
    // that a screen reader could announce.
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

void ConversionWindowTest::resultCellsAreReadOnly() {
    RecordingMessages messages;
    ConversionWindow window(AreaKind::IBit, messages);
    // The default address 0.0 gives row 3 the text 10003, so Backspace has something it could
    // delete; in an empty cell that key would prove nothing.
    window.generate();
    QLineEdit *cell = window.modbusCell(3);
    const QString before = cell->text();
    QTest::keyClicks(cell, "99");
    QTest::keyClick(cell, Qt::Key_Backspace);
    QCOMPARE(cell->text(), before);
    QVERIFY(cell->isReadOnly());
}

void ConversionWindowTest::enterGeneratesLikeTheButton_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("firstRow");
    QTest::addColumn<QString>("message");
    // The column is declared as int and Qt Test checks the type of each streamed value, so the key
    // constants have to be converted. Key_Return is the main key and Key_Enter the one on the
    // keypad.
    const int enterKey = Qt::Key_Enter;
    QTest::newRow("V 100.0 Return in Text2") << AreaKind::VBit << "Text2" << int(Qt::Key_Return) << "0"
                                             << "40051.08"
                                             << "";
    QTest::newRow("V 100.0 Enter in Text3") << AreaKind::VBit << "Text3" << enterKey << "0"
                                            << "40051.08"
                                            << "";
    QTest::newRow("VW 100 Return in Text3") << AreaKind::VWord << "Text3" << int(Qt::Key_Return) << "0"
                                            << "40051"
                                            << "";
    QTest::newRow("I 100.0 Return in Text2") << AreaKind::IBit << "Text2" << int(Qt::Key_Return) << ""
                                             << "10801"
                                             << "";
    QTest::newRow("Q 100.0 Enter in Text2") << AreaKind::QBit << "Text2" << enterKey << ""
                                            << "00801"
                                            << "";
    // The refused case: no table was generated before, so the first Modbus cell must still be
    // empty while the message appears.
    QTest::newRow("V empty start Return in Text3") << AreaKind::VBit << "Text3" << int(Qt::Key_Return) << ""
                                                   << "" << QStringLiteral("请输入通讯起始地址 !");
}

// Enter in the address or start field is a click on Generate, messages
// included, and is still no character of the field.
void ConversionWindowTest::enterGeneratesLikeTheButton() {
    QFETCH(AreaKind, area);
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(QString, start);
    QFETCH(QString, firstRow);
    QFETCH(QString, message);
    RecordingMessages messages;
    ConversionWindow window(area, messages);
    // Set before the key press and without generating, so a filled cell later on can only come
    // from the key.
    enter(window, area == AreaKind::VWord ? QStringLiteral("100") : QStringLiteral("100.0"), start);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *typedIn = window.findChild<QLineEdit *>(field);
    // The lookup gives null for an unknown name, which would otherwise crash at the next step.
    QVERIFY(typedIn != nullptr);
    typedIn->setFocus();
    const QString before = typedIn->text();
    QTest::keyClick(typedIn, static_cast<Qt::Key>(key));
    QCOMPARE(window.modbusCell(1)->text(), firstRow);
    // One key press must convert only once. If both the field and the button reacted to it, the
    // refused case would record two messages and fail here.
    QCOMPARE(messages.shown, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(typedIn->text(), before);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included at the
// end because the class is defined in this source file and must be complete before the generated
// code.
QTEST_MAIN(ConversionWindowTest)
#include "conversion_window_test.moc"
