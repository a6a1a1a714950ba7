// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 测试连接 against a slave of our own on 127.0.0.1, and closing while it waits.
#include "recording_messages.h"
#include "tag_table/english_wording.h"
#include "tests/plc_test_server.h"
#include "windows/table/connection_dialog.h"
#include "windows/table/link_wording.h"
#include "windows/common/stored_settings.h"
#include "windows/table/tag_table_window.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using tarnovel::ConnectionDialog;
using Behaviour = PlcTestServer::Behaviour;

// Runs the connection dialog's test against PlcTestServer slaves that answer, stay silent or
// refuse, and checks the words the dialog then shows. The dialog tests share one path: start a
// slave, parse the address it returns, hand the link to the dialog, call testConnection() and read
// message() once testEnded arrives. The closing test goes through the whole table window, which
// takes its link from the settings file, so the link is stored before the window is built. The
// wording for a missing reply is also checked on its own, from a hand-made error with no slave
// running.
Q_DECLARE_METATYPE(Behaviour)
Q_DECLARE_METATYPE(PlcTestServer::Memory)

namespace {

// Longer than any test's own timeout: a wait that reaches it is a fault.
constexpr int kLongestWaitMs = 10000;

// A port on 127.0.0.1 that nothing listens on: a slave's, once it is gone.
std::string closedPort() {
    // The returned string is built before the server is destroyed, so the caller gets the address
    // of a port that was listening a moment ago and no longer is.
    PlcTestServer server({}, Behaviour::Plc);
    return server.startTcp();
}

} // namespace

class ConnectionCheckTest final : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_folder;

    // Each call opens a new object on the same file in the temporary folder, so one object reads
    // what another wrote and the user's own settings stay out of it. Nothing empties the file
    // between tests here.
    std::unique_ptr<QSettings> settings() const {
        return std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("settings.ini")),
                                           QSettings::IniFormat);
    }

  private slots:
    void testSays_data() {
        QTest::addColumn<Behaviour>("behaviour");
        QTest::addColumn<PlcTestServer::Memory>("memory");
        QTest::addColumn<QStringList>("said");
        PlcTestServer::Memory memory;
        // The high byte comes first: 0x12 then 0x34 make the word 0x1234, which is the 4660
        // expected in the first row.
        memory.v[0] = 0x12;
        memory.v[1] = 0x34;
        QTest::newRow("a slave that answers")
            << Behaviour::Plc << memory << QStringList{QStringLiteral("连接成功"), QStringLiteral("4660")};
        QTest::newRow("a closed port")
            << Behaviour::Plc << memory << QStringList{QStringLiteral("连接被拒绝")};
        QTest::newRow("a silent slave")
            << Behaviour::Silent << memory
            << QStringList{QStringLiteral("“超时”300 毫秒内没有应答"), QStringLiteral("站号 1")};
        QTest::newRow("another unit") << Behaviour::WrongUnit << memory
                                      << QStringList{QStringLiteral("站号 2"), QStringLiteral("站号是 1")};
        // With no holding registers at all, even a read of the first one is out of range and is
        // answered with exception 02.
        PlcTestServer::Memory noHolding;
        noHolding.holdingRegisters = 0;
        QTest::newRow("exception 02")
            << Behaviour::Plc << noHolding
            << QStringList{QStringLiteral("异常 02"), QStringLiteral("MaxHold"), QStringLiteral("起始地址")};
    }
    void testSays() {
        QFETCH(Behaviour, behaviour);
        QFETCH(PlcTestServer::Memory, memory);
        QFETCH(QStringList, said);
        PlcTestServer server(memory, behaviour);
        // The row is picked out by its tag, so a renamed row would be tested against the live
        // slave instead. In this row the slave is built but never started.
        const bool closed = QByteArray(QTest::currentDataTag()) == "a closed port";
        const auto address = tarnovel::plc::parseTcpTarget(closed ? closedPort() : server.startTcp());
        QVERIFY(address);
        auto stored = settings();
        ConnectionDialog dialog(*stored, {});
        // The silent row expects this same 300 in its message, and the unit 1 here is the one the
        // wrong-unit row names beside the slave's 2.
        dialog.setLinkSettings({*address, 1, std::chrono::milliseconds(300)});
        QSignalSpy ended(&dialog, &ConnectionDialog::testEnded);
        dialog.testConnection();
        QVERIFY(dialog.testing());
        // wait() counts only signals that arrive while it runs, so this relies on testConnection()
        // returning with the test still under way, as the check before it confirms.
        QVERIFY(ended.wait(kLongestWaitMs));
        for (const QString &words : said) {
            QVERIFY2(dialog.message().contains(words), qPrintable(dialog.message()));
        }
        QCOMPARE(server.otherRequests(), 0); // read-only: function 03, nothing else
    }

    // A result is of the settings tested: changing one clears it.
    void aChangedSettingClearsTheResult() {
        PlcTestServer server({}, Behaviour::Plc);
        const auto address = tarnovel::plc::parseTcpTarget(server.startTcp());
        QVERIFY(address);
        auto stored = settings();
        ConnectionDialog dialog(*stored, {});
        dialog.setLinkSettings({*address, 1, std::chrono::milliseconds(2000)});
        QSignalSpy ended(&dialog, &ConnectionDialog::testEnded);
        dialog.testConnection();
        QVERIFY(ended.wait(kLongestWaitMs));
        QVERIFY2(dialog.message().contains(QStringLiteral("连接成功")), qPrintable(dialog.message()));
        // The value has to differ from the 1 set above, because a spin box reports no change when
        // it is given the value it already holds.
        dialog.findChild<QSpinBox *>(QStringLiteral("connectionUnit"))->setValue(2);
        QCOMPARE(dialog.message(), QString());
    }

    // No reply names the setting that timed out, and on a serial line the
    // line's settings and wiring, the usual causes there.
    void noReplyNamesWhatToCheck_data() {
        QTest::addColumn<bool>("rtu");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("tcp") << false
                             << QStringList{QStringLiteral("“超时”500 毫秒"), QStringLiteral("站号 3")};
        QTest::newRow("rtu") << true
                             << QStringList{QStringLiteral("“超时”500 毫秒"), QStringLiteral("站号 3"),
                                            QStringLiteral("波特率 19200"),   QStringLiteral("无校验"),
                                            QStringLiteral("停止位 2"),       QStringLiteral("A/B")};
    }
    // Calls linkFailure() directly, so the target is only put into words and never connected to.
    // The serial row must find its own 19200, N and 2 in the text, as well as the unit and timeout
    // both rows share.
    void noReplyNamesWhatToCheck() {
        QFETCH(bool, rtu);
        QFETCH(QStringList, said);
        tarnovel::plc::LinkSettings link;
        if (rtu) {
            link.target = tarnovel::plc::RtuTarget{"/dev/ttyUSB0", 19200, 'N', 8, 2};
        } else {
            link.target = *tarnovel::plc::parseTcpTarget("192.0.2.1:502");
        }
        link.unit = 3;
        link.timeout = std::chrono::milliseconds(500);
        const QString text = tarnovel::words::linkFailure({tarnovel::plc::LinkError::Timeout},
                                                          tarnovel::ModbusTable::HoldingRegister, link);
        for (const QString &words : said) {
            QVERIFY2(text.contains(words), qPrintable(text));
        }
    }

    // Closing the dialog, or its window, during a test against a slave that
    // never answers ends long before the test's timeout.
    void closingStopsTest_data() {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("dialog closed") << false;
        QTest::newRow("window closed") << true;
    }
    void closingStopsTest() {
        QFETCH(bool, closeWindow);
        PlcTestServer server({}, Behaviour::Silent);
        const auto address = tarnovel::plc::parseTcpTarget(server.startTcp());
        // The temporary settings object is gone at the end of this statement, which writes the
        // link out before the window opens the same file. The 8000 ms timeout is far above the
        // 2000 ms allowed for closing, so a close that waits for the reply to time out fails.
        tarnovel::stored::setLink(*settings(), {*address, 1, std::chrono::milliseconds(8000)});
        RecordingMessages messages;
        tarnovel::tag_table::EnglishWording english;
        // The messages and the wording are declared before the window, so they outlive it even
        // when the test returns early.
        auto window = std::make_unique<tarnovel::TagTableWindow>(settings(), messages, english);
        window->findChild<QAction *>(QStringLiteral("连接设置"))->trigger();
        // The QPointer turns null when the dialog is deleted, which is how the test sees the end
        // of a dialog it doesn't own.
        QPointer<ConnectionDialog> dialog = window->findChild<ConnectionDialog *>(QStringLiteral("连接设置"));
        QVERIFY(dialog);
        dialog->testConnection();
        // Waits until the slave has received a request, so the close comes while a reply is
        // awaited and not before the test has got going.
        QTRY_VERIFY_WITH_TIMEOUT(server.firstRequestAt().has_value(), kLongestWaitMs);
        QElapsedTimer clock;
        clock.start();
        if (closeWindow) {
            // Deleting the window deletes its child dialog too, all within this call, so the clock
            // covers any waiting done in the destructors. The other branch has to run the event
            // loop until the dialog is gone.
            window.reset();
        } else {
            dialog->reject();
            QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), kLongestWaitMs);
        }
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_MAIN(ConnectionCheckTest)
#include "connection_check_test.moc"
