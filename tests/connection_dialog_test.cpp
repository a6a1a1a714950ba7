// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 连接设置: what it keeps, and the connection named on the command line.
#include "windows/table/connection_dialog.h"
#include "windows/program.h"
#include "windows/common/stored_settings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using tarnovel::ConnectionDialog;
using tarnovel::plc::LinkSettings;
using tarnovel::plc::RtuTarget;
using tarnovel::plc::TcpTarget;

// Checks that a link accepted in the connection dialog comes back in a later dialog, that a link
// without a target is refused, and that programArguments() turns a command line into tables, a
// link, a start address and an error. The dialog tests pass their state through one settings file,
// emptied before each run, while the command line test uses no dialog or file. Links are compared
// field by field by sameLink(), or as text made by describe().
Q_DECLARE_METATYPE(LinkSettings)
Q_DECLARE_METATYPE(tarnovel::ArgumentError)

namespace {

// The kinds of target are compared first, so the std::get calls further down can't throw on a link
// of the other kind. Ports are compared as text, so "0502" and "502" would differ.
bool sameLink(const LinkSettings &a, const LinkSettings &b) {
    if (a.unit != b.unit || a.timeout != b.timeout || a.target.index() != b.target.index()) {
        return false;
    }
    if (const auto *tcp = std::get_if<TcpTarget>(&a.target)) {
        const auto &other = std::get<TcpTarget>(b.target);
        return tcp->host == other.host && tcp->port == other.port;
    }
    const auto &rtu = std::get<RtuTarget>(a.target);
    const auto &other = std::get<RtuTarget>(b.target);
    return rtu.device == other.device && rtu.baud == other.baud && rtu.parity == other.parity &&
           rtu.dataBits == other.dataBits && rtu.stopBits == other.stopBits;
}

// "tcp HOST:PORT", "rtu DEVICE BAUD PARITY DATA STOP", then " unit N timeout MS".
QString describe(const std::optional<LinkSettings> &link) {
    if (!link) {
        return QStringLiteral("none");
    }
    QString text;
    if (const auto *tcp = std::get_if<TcpTarget>(&link->target)) {
        text = QStringLiteral("tcp %1:%2")
                   .arg(QString::fromStdString(tcp->host), QString::fromStdString(tcp->port));
    } else {
        const auto &rtu = std::get<RtuTarget>(link->target);
        text = QStringLiteral("rtu %1 %2 %3 %4 %5")
                   .arg(QString::fromStdString(rtu.device))
                   .arg(rtu.baud)
                   .arg(QChar::fromLatin1(rtu.parity))
                   .arg(rtu.dataBits)
                   .arg(rtu.stopBits);
    }
    return text + QStringLiteral(" unit %1 timeout %2").arg(link->unit).arg(link->timeout.count());
}

} // namespace

class ConnectionDialogTest final : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_folder;

    std::unique_ptr<QSettings> settings() const {
        return std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("settings.ini")),
                                           QSettings::IniFormat);
    }

  private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // a link stored by the one before.
    void init() { settings()->clear(); }

    // The rows reach for extremes, units 0 and 247 and timeouts of 1 and 600000 ms, because a
    // field with a narrower range would clamp the value and give back a different link. The serial
    // rows differ from each other in each serial setting.
    void settingsComeBack_data() {
        QTest::addColumn<LinkSettings>("link");
        QTest::newRow("tcp 192.168.2.1:1502 unit 0")
            << LinkSettings{TcpTarget{"192.168.2.1", "1502"}, 0, std::chrono::milliseconds(250)};
        QTest::newRow("tcp plc.local unit 247")
            << LinkSettings{TcpTarget{"plc.local", "502"}, 247, std::chrono::milliseconds(600000)};
        QTest::newRow("rtu /dev/ttyUSB0 19200 O 7 2")
            << LinkSettings{RtuTarget{"/dev/ttyUSB0", 19200, 'O', 7, 2}, 3, std::chrono::milliseconds(1)};
        QTest::newRow("rtu COM3 115200 N 8 1")
            << LinkSettings{RtuTarget{"COM3", 115200, 'N', 8, 1}, 1, std::chrono::milliseconds(1000)};
    }
    // The first dialog stores the link on accept() and is destroyed at the end of its block. The
    // second is given no link, so what it reports can only come from the file.
    void settingsComeBack() {
        QFETCH(LinkSettings, link);
        auto stored = settings();
        {
            ConnectionDialog dialog(*stored, {});
            dialog.setLinkSettings(link);
            dialog.accept();
            // accept() can refuse and leave the dialog open, so the result is checked before the
            // stored link is.
            QCOMPARE(dialog.result(), QDialog::Accepted);
        }
        ConnectionDialog again(*settings(), {});
        QVERIFY(again.linkSettings());
        QVERIFY(sameLink(*again.linkSettings(), link));
    }

    // tarnovel FILE with the connection options of tarnovel-cli read.
    void commandLine_data() {
        using tarnovel::ArgumentError;
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("start");
        QTest::addColumn<ArgumentError>("error");
        // The line serves as both the row's name and its input, so a failure shows the command
        // line that caused it.
        const auto row = [](const char *line, QStringList tables, const char *link, const char *start,
                            ArgumentError error) {
            QTest::newRow(line) << QString::fromUtf8(line) << tables << QString::fromUtf8(link)
                                << QString::fromUtf8(start) << error;
        };
        // Tables may stand on both sides of the options and keep their order.
        row("a.csv --tcp 10.0.0.5:1502 --unit 3 --timeout 250 b.csv", {"a.csv", "b.csv"},
            "tcp 10.0.0.5:1502 unit 3 timeout 250", "", ArgumentError::None);
        // Covers the "--baud=19200" form and a lower-case parity that comes back as "O". Unit 1
        // and timeout 1000 are not on the line: they are the defaults.
        row("--rtu /dev/ttyUSB0 --baud=19200 --parity o --data-bits 7 --stop-bits 2 t.csv", {"t.csv"},
            "rtu /dev/ttyUSB0 19200 O 7 2 unit 1 timeout 1000", "", ArgumentError::None);
        // "--version" is neither an error nor taken for a table, and a start address needs no
        // link.
        row("--start VB100 --version t.csv", {"t.csv"}, "none", "VB100", ArgumentError::None);
        // An error empties the rest of the result: t.csv was read before the fault, yet no table
        // is expected.
        row("t.csv --tcp", {}, "none", "", ArgumentError::MissingValue);
        row("--tcp host:0", {}, "none", "", ArgumentError::BadValue);
        // 247 is accepted as a unit in the dialog rows above, so 248 is the first value past the
        // end.
        row("--tcp h --unit 248", {}, "none", "", ArgumentError::BadValue);
        row("--tcp h --timeout 0", {}, "none", "", ArgumentError::BadValue);
        row("--rtu d --baud 12345", {}, "none", "", ArgumentError::BadValue);
        row("--rtu d --parity X", {}, "none", "", ArgumentError::BadValue);
        row("--start VX1", {}, "none", "", ArgumentError::BadValue);
        // From here each value is fine by itself and the combination is at fault: two targets, a
        // serial option with TCP, or a unit with no target to apply it to.
        row("--tcp h --rtu d", {}, "none", "", ArgumentError::BothTargets);
        row("--tcp h --baud 9600", {}, "none", "", ArgumentError::SerialWithTcp);
        row("t.csv --unit 2", {}, "none", "", ArgumentError::NoTarget);
    }
    void commandLine() {
        QFETCH(QString, line);
        QFETCH(QStringList, tables);
        QFETCH(QString, link);
        QFETCH(QString, start);
        QFETCH(tarnovel::ArgumentError, error);
        // The first entry stands for the program's name and must not turn up among the tables.
        // Splitting at single spaces means a row can't hold an argument with a space in it, and a
        // doubled space would add an empty argument.
        const auto parsed =
            tarnovel::programArguments(QStringList{"tarnovel"} + line.split(QLatin1Char(' ')));
        QCOMPARE(parsed.error, error);
        QCOMPARE(parsed.tables, tables);
        QCOMPARE(describe(parsed.link), link);
        QCOMPARE(parsed.start, start);
    }

    // Choosing RTU for a while does not lose the TCP host.
    void otherTargetIsKept() {
        auto stored = settings();
        {
            ConnectionDialog dialog(*stored, {});
            dialog.setLinkSettings({TcpTarget{"10.0.0.7", "503"}});
            dialog.accept();
        }
        {
            // The callback supplies the serial ports on offer. No device has been stored yet, so
            // the one it lists becomes the current text.
            ConnectionDialog dialog(*stored, [] { return QStringList{QStringLiteral("/dev/ttyS0")}; });
            auto *kind = dialog.findChild<QComboBox *>(QStringLiteral("connectionKind"));
            // Index 1 is RTU and index 0 is TCP, so reordering the entries of this box would break
            // the tests that set it by number.
            kind->setCurrentIndex(1);
            QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("connectionDevice"))->currentText(),
                     QStringLiteral("/dev/ttyS0"));
            dialog.accept();
        }
        ConnectionDialog dialog(*stored, {});
        QVERIFY(std::holds_alternative<RtuTarget>(dialog.linkSettings()->target));
        dialog.findChild<QComboBox *>(QStringLiteral("connectionKind"))->setCurrentIndex(0);
        // Unit and timeout were left at their defaults in the first dialog, so a default
        // LinkSettings is the right thing to compare with, even after the RTU link was accepted in
        // between.
        QVERIFY(sameLink(*dialog.linkSettings(), LinkSettings{TcpTarget{"10.0.0.7", "503"}}));
    }

    void missingTargetIsRefused_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("tcp without host") << 0 << QStringLiteral("主机");
        QTest::newRow("rtu without port") << 1 << QStringLiteral("串口");
    }
    // A host of blanks counts as no host. For RTU, the emptied settings and the {} in place of a
    // port list leave no device to choose. Either way linkSettings() is empty, and accept() must
    // name the missing field and store nothing.
    void missingTargetIsRefused() {
        QFETCH(int, kind);
        QFETCH(QString, said);
        auto stored = settings();
        ConnectionDialog dialog(*stored, {});
        dialog.findChild<QComboBox *>(QStringLiteral("connectionKind"))->setCurrentIndex(kind);
        dialog.findChild<QLineEdit *>(QStringLiteral("connectionHost"))->setText(QStringLiteral("  "));
        QVERIFY(!dialog.linkSettings());
        dialog.accept();
        QVERIFY(dialog.result() != QDialog::Accepted);
        QVERIFY2(dialog.message().contains(said), qPrintable(dialog.message()));
        // The key can be absent only because init() emptied the file, so this shows that the
        // refused accept() did not write it.
        QVERIFY(!stored->contains(QStringLiteral("link/kind")));
    }
};

QTEST_MAIN(ConnectionDialogTest)
#include "connection_dialog_test.moc"
