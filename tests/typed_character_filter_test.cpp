// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/area_names.h"
#include "tests/recording_messages.h"
#include "windows/conversion/conversion_window.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

using tarnovel::AreaKind;
using tarnovel::ConversionWindow;

// Types a key script into a field. Plain characters are typed as they are;
// \b is Backspace, \n Enter, ← and → the arrows, ⌦ Delete, ⇱ Home, ⎀ Shift+Insert
// (a paste), and ^ followed by a letter is that Ctrl chord.
static void typeScript(QLineEdit *field, const QString &script) {
    // The index is stepped by hand because a ^ chord takes two characters of the script in one
    // turn of the loop.
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        // A ^ that ends the script has no letter to pair with, so it falls through to the last
        // branch and is typed as a plain character.
        if (c == QLatin1Char('^') && i + 1 < script.size()) {
            // Qt numbers the letter keys consecutively from Key_A, so the offset from 'A' picks
            // the key: k becomes K, offset 10, which is Key_K. Only the letters A to Z may follow
            // ^, since nothing checks the range.
            const auto key = static_cast<Qt::Key>(Qt::Key_A + (script.at(++i).toUpper().unicode() - 'A'));
            QTest::keyClick(field, key, Qt::ControlModifier);
        } else if (c == QLatin1Char('\b')) {
            QTest::keyClick(field, Qt::Key_Backspace);
        } else if (c == QLatin1Char('\n')) {
            QTest::keyClick(field, Qt::Key_Return);
        } else if (c == QChar(0x2190)) {
            QTest::keyClick(field, Qt::Key_Left);
        } else if (c == QChar(0x2192)) {
            QTest::keyClick(field, Qt::Key_Right);
        } else if (c == QChar(0x2326)) {
            QTest::keyClick(field, Qt::Key_Delete);
        } else if (c == QChar(0x21F1)) {
            QTest::keyClick(field, Qt::Key_Home);
        } else if (c == QChar(0x2380)) {
            QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
        } else {
            // Sent with its text, as a keyboard would, full-width digits included.
            QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Qt Test runs filtersTypedCharacters once for each row that filtersTypedCharacters_data adds,
// pairing the two by the _data suffix. Each run builds a new window, so no field text or undo
// history passes between rows.
class TypedCharacterFilterTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void filtersTypedCharacters_data();
    void filtersTypedCharacters();
};

// The column names and types here must match the QFETCH lines in the test, and each row must
// stream its values in this same order.
void TypedCharacterFilterTest::filtersTypedCharacters_data() {
    QTest::addColumn<AreaKind>("area");
    QTest::addColumn<bool>("startField");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");

    // Typed dots survive only in the input field of the three bit areas; the word area's input
    // field and the start field drop them. Pasted text keeps characters that typing would lose,
    // such as the comma in "12,3". In the last row the paste gives "1,0", two arrows put the
    // cursor after the 1, Delete takes the comma and Backspace the 1, leaving "0".
    const struct {
        AreaKind area;
        bool startField;
        const char *initial;
        const char *clipboard;
        const char *keys;
        const char *expected;
    } rows[] = {
        {AreaKind::IBit, false, "", "", "1.5", "1.5"},
        {AreaKind::QBit, false, "", "", "1...2", "1...2"},
        {AreaKind::VBit, false, "", "", "100.7", "100.7"},
        {AreaKind::VWord, false, "", "", "1.5", "15"},
        {AreaKind::VBit, true, "", "", "1.5", "15"},
        {AreaKind::VWord, true, "", "", "1.5", "15"},
        {AreaKind::IBit, false, "", "", "a B-+, 1\n2e", "12"},
        {AreaKind::IBit, false, "", "", "１２3", "3"},
        {AreaKind::IBit, false, "12", "", "\b", "1"},
        {AreaKind::IBit, false, "12", "", "←5", "152"},
        {AreaKind::IBit, false, "12", "", "⇱⌦", "2"},
        // The field's own editing keys pass; other Ctrl chords (Ctrl+K
        // would delete to the end) are still discarded.
        {AreaKind::IBit, false, "12", "", "^a3", "3"},
        {AreaKind::IBit, false, "12", "999", "^v", "12999"},
        {AreaKind::VWord, true, "12", "", "^a^x", ""},
        {AreaKind::VWord, true, "12", "", "^a^x^z", "12"},
        {AreaKind::VBit, false, "1.5", "", "^a^c⇱^v", "1.51.5"},
        {AreaKind::IBit, false, "12", "", "←^k", "12"},
        {AreaKind::IBit, false, "12", "999", "⎀", "12999"},
        {AreaKind::IBit, false, "", "12,3", "⎀\b\b", "12,3"},
        {AreaKind::VBit, true, "", "1,0", "⎀←←⌦\b", "0"},
    };
    for (const auto &row : rows) {
        // The tag holds every input of the row, so a failure names its case and rows that differ
        // only in the field stay distinct.
        const QString tag = QStringLiteral("%1 %2 '%3' clip '%4' keys '%5'")
                                .arg(areaName(row.area))
                                .arg(row.startField ? "Text3" : "Text2")
                                .arg(row.initial, row.clipboard, QString::fromUtf8(row.keys));
        QTest::newRow(qPrintable(tag)) << row.area << row.startField << QString::fromUtf8(row.initial)
                                       << QString::fromUtf8(row.clipboard) << QString::fromUtf8(row.keys)
                                       << QString::fromUtf8(row.expected);
    }
}

void TypedCharacterFilterTest::filtersTypedCharacters() {
    QFETCH(AreaKind, area);
    QFETCH(bool, startField);
    QFETCH(QString, initial);
    QFETCH(QString, clipboard);
    QFETCH(QString, keys);
    QFETCH(QString, expected);

    RecordingMessages messages;
    // The window is given messages, which is declared first and so is destroyed after it.
    ConversionWindow window(area, messages);
    QLineEdit *field = startField ? window.startField() : window.inputField();
    QVERIFY(field != nullptr);
    // QLineEdit's setText leaves the cursor at the end and clears the undo history. The scripts
    // count on both: \b on "12" must remove the 2, and ^z after ^a^x must bring back "12" and go
    // no further.
    field->setText(initial);
    // The clipboard is shared by all rows and some scripts cut or copy into it, so it is set even
    // when the row's text is empty.
    QApplication::clipboard()->setText(clipboard);
    // The window is not shown; the key events are addressed to the field itself.
    typeScript(field, keys);
    QCOMPARE(field->text(), expected);
}

QTEST_MAIN(TypedCharacterFilterTest)
#include "typed_character_filter_test.moc"
