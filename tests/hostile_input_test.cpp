// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever a clipboard holds, Generate either reads the number the user
// plainly meant or refuses with a message and leaves every cell alone.
#include "tests/area_names.h"
#include "tests/recording_messages.h"
#include "windows/conversion/conversion_window.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using tarnovel::AreaKind;
using tarnovel::ConversionWindow;

namespace {

const QString kNotNumber = QStringLiteral("地址只能由数字和小数点组成 !");
const QString kOutOfRange = QStringLiteral("地址超出可计算范围 !");
const QString kStartOutOfRange = QStringLiteral("通讯起始地址超出可计算范围 !");

QStringList cells(const ConversionWindow &window) {
    QStringList texts;
    for (int index = 1; index <= 15; ++index) {
        texts << window.resultCell(index)->text();
    }
    return texts;
}

void pasteInto(QLineEdit *field, const QString &text) {
    field->clear();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
}

} // namespace

class HostileInputTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void generateReadsOrRefuses_data();
    void generateReadsOrRefuses();
};

void HostileInputTest::generateReadsOrRefuses_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::addColumn<bool>("intoStart");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");     // empty when a table is expected
    QTest::addColumn<QString>("firstModbus"); // row 1 of that table
    QTest::addColumn<bool>("paste");

    const struct {
        AreaKind area;
        bool intoStart;
        QString text;
        QString message;
        const char *firstModbus;
    } rows[] = {
        {AreaKind::IBit, false, QString(100000, QLatin1Char('1')), kOutOfRange, ""},
        {AreaKind::IBit, false, QString(99999, QLatin1Char('0')) + QLatin1Char('5'), {}, "10041"},
        {AreaKind::IBit, false, QStringLiteral("1e5"), kNotNumber, ""},
        {AreaKind::IBit, false, QStringLiteral(" 12 "), {}, "10097"},
        {AreaKind::VBit, false, QStringLiteral("\t100.0\u3000"), {}, "40051.08"},
        {AreaKind::IBit, false, QStringLiteral("12,3"), kNotNumber, ""},
        {AreaKind::QBit, false, QStringLiteral("１２"), kNotNumber, ""},
        {AreaKind::QBit, false, QStringLiteral("-1"), kNotNumber, ""},
        {AreaKind::IBit, false, QStringLiteral("."), kNotNumber, ""},
        {AreaKind::IBit, false, QStringLiteral("4294967296"), kOutOfRange, ""},
        {AreaKind::VWord, false, QStringLiteral("4294967296"), kOutOfRange, ""},
        {AreaKind::VWord, false, QStringLiteral("1 0 0"), kNotNumber, ""},
        {AreaKind::VBit, true, QStringLiteral("4294967296"), kStartOutOfRange, ""},
        {AreaKind::VWord, true, QString(100000, QLatin1Char('9')), kStartOutOfRange, ""},
        {AreaKind::VBit, true, QStringLiteral("1,0"), QStringLiteral("通讯起始地址必须是数字 !"), ""},
    };
    for (const auto &row : rows) {
        for (const bool paste : {false, true}) {
            const QString shown = row.text.size() > 12
                                      ? row.text.left(6) + QStringLiteral("…x%1").arg(row.text.size())
                                      : row.text;
            const QString tag =
                QStringLiteral("%1 %2 %3 '%4'")
                    .arg(areaName(row.area))
                    .arg(row.intoStart ? "Text3" : "Text2", paste ? "paste" : "setText", shown);
            QTest::newRow(qPrintable(tag)) << row.area << row.intoStart << row.text << row.message
                                           << QString::fromUtf8(row.firstModbus) << paste;
        }
    }
}

void HostileInputTest::generateReadsOrRefuses() {
    QFETCH(AreaKind, area);
    QFETCH(bool, intoStart);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, firstModbus);
    QFETCH(bool, paste);

    RecordingMessages messages;
    ConversionWindow window(area, messages);
    window.inputField()->setText(QStringLiteral("2"));
    window.generate(); // a table to keep
    QVERIFY(messages.shown.isEmpty());
    const QStringList before = cells(window);

    QLineEdit *field = intoStart ? window.startField() : window.inputField();
    if (paste) {
        pasteInto(field, text);
    } else {
        field->setText(text);
    }
    QCOMPARE(field->text().size(), text.size());
    QTest::mouseClick(window.generateButton(), Qt::LeftButton);

    if (message.isEmpty()) {
        QCOMPARE(messages.shown, QStringList());
        QCOMPARE(window.modbusCell(1)->text(), firstModbus);
    } else {
        QCOMPARE(messages.shown, QStringList{message});
        QCOMPARE(cells(window), before);
    }
}

QTEST_MAIN(HostileInputTest)
#include "hostile_input_test.moc"
