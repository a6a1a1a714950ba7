// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 记录 in the 点表 window against a slave of our own on 127.0.0.1: the file
// after a read ends holds whole rounds, row for row what tarnovel-cli read
// --csv --time excel writes for the same table, and a failed write stops the
// log but not the read.
#include "recording_messages.h"
#include "tag_table/english_wording.h"
#include "tests/live_window_support.h"
#include "tests/plc_test_server.h"
#include "windows/common/stored_settings.h"
#include "windows/table/tag_table_window.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

using tarnovel::TagTableWindow;
using Behaviour = PlcTestServer::Behaviour;
using namespace live_window_support;

namespace {

// Words and doubles, one that no read reaches (beyond MaxHold), and bits.
const QStringList kAddresses = {"VW100", "VD104", "VB112", "VW200", "Q0.1", "I0.2"};

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A CSV file's records; every one of them ends in CRLF.
QList<QByteArray> records(const QByteArray &bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QByteArray &line : lines) {
        if (!line.endsWith('\r')) {
            return {}; // a torn line
        }
        line.chop(1);
    }
    return lines;
}

// The table's own two cells, of which the first may be quoted with a comma.
qsizetype tableCellsEnd(const QByteArray &record) {
    const qsizetype first = record.startsWith('"') ? record.indexOf("\",", 1) + 1 : record.indexOf(',');
    return record.indexOf(',', first + 1);
}

// A record without its time, the cell after the table's own.
QByteArray withoutTime(const QByteArray &record) {
    const qsizetype time = tableCellsEnd(record);
    return record.left(time) + record.mid(record.indexOf(',', time + 1));
}

QByteArray timeOf(const QByteArray &record) {
    const qsizetype time = tableCellsEnd(record) + 1;
    return record.mid(time, record.indexOf(',', time) - time);
}

// Rounds read so far, from the status line's 轮数.
int roundsShown(const TagTableWindow &window) {
    const QString text = window.liveStatusLabel()->text();
    const int at = text.indexOf(QStringLiteral("轮数 "));
    return at < 0 ? 0 : QStringView(text).mid(at + 3).split(u'；').first().toInt();
}

// Whether this process holds `path` open.
bool heldOpen(const QString &path) {
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(descriptors.filePath(fd)) == path) {
            return true;
        }
    }
    return false;
}

QString cliProgram() {
    return QStringLiteral(TARNOVEL_CLI);
}

} // namespace

class ReadLogTest final : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_folder;
    RecordingMessages m_messages;
    tarnovel::tag_table::EnglishWording m_english;

    std::unique_ptr<QSettings> settings() const { return settingsIn(m_folder); }
    void setLink(const std::string &target) const { storeLink(*settings(), target, false, 2000); }
    // A name each, one with a comma, before the address.
    QString tablePath() const {
        QByteArray text = "名称,地址\n";
        for (const QString &address : kAddresses) {
            text += (address == kAddresses[1] ? "\"泵,主\"" : "名" + address.toUtf8()) + "," +
                    address.toUtf8() + "\n";
        }
        return writeTable(m_folder, QStringLiteral("tags.csv"), text);
    }
    std::unique_ptr<TagTableWindow> openTable() {
        const QString path = tablePath();
        auto window = std::make_unique<TagTableWindow>(settings(), m_messages, m_english);
        window->open(path);
        waitIdle(*window);
        window->intervalBox()->setValue(100);
        return window;
    }
    static PlcTestServer::Memory memory() {
        PlcTestServer::Memory memory;
        memory.v[100] = 0x12;
        memory.v[101] = 0x34;
        memory.v[104] = 0x42; // 100.0 as REAL
        memory.v[105] = 0xC8;
        memory.v[112] = 0xAB;
        memory.q[0] = 0x02;
        memory.i[0] = 0x04;
        memory.holdingRegisters = 80; // VW200 lies beyond
        return memory;
    }

  private slots:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        // A zone of a fixed offset for the headers, also for tarnovel-cli.
        qputenv("TZ", "CST-8");
        tzset();
    }
    void init() { settings()->clear(); }

    // However 监视 ends, the log holds the header once and whole rounds, a
    // row a tag in the table's order, each what tarnovel-cli read --csv
    // writes for the same table (its own cells first) but the time, which is
    // local for Excel with the offset in the header; a second read continues
    // the file.
    void logIsTheCommandLines_data() {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("stop") << false;
        QTest::newRow("close") << true;
    }
    void logIsTheCommandLines() {
        QFETCH(bool, closeWindow);
        PlcTestServer server(memory(), Behaviour::Plc);
        const std::string target = server.startTcp();
        setLink(target);
        const QString log = m_folder.filePath(QStringLiteral("log-%1.csv").arg(closeWindow));
        QFile::remove(log);
        auto window = openTable();
        QVERIFY(window->startLog(log));
        QVERIFY(window->logAction()->isChecked());
        window->startWatching();
        QTRY_VERIFY_WITH_TIMEOUT(roundsShown(*window) >= 2, kLongestWaitMs);
        if (closeWindow) {
            window->close();
            window.reset(); // joins the reading thread
        } else {
            window->stopReading();
            QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), kLongestWaitMs);
            QVERIFY(window->logAction()->isChecked()); // on for the next read
            QVERIFY(window->liveStatusLabel()->text().endsWith(QStringLiteral("已停止")));
        }

        QProcess cli;
        cli.start(cliProgram(),
                  {QStringLiteral("read"), QStringLiteral("--tcp"), QString::fromStdString(target),
                   QStringLiteral("--interval"), QStringLiteral("0.1"), QStringLiteral("--repeat"),
                   QStringLiteral("1"), QStringLiteral("--time"), QStringLiteral("excel"),
                   QStringLiteral("--csv"), tablePath(), QStringLiteral("--column"), QStringLiteral("地址")});
        QVERIFY(cli.waitForFinished(30000));
        QList<QByteArray> expected =
            records(cli.readAllStandardOutput().replace("\r\n", "\n").replace('\n', "\r\n"));
        QCOMPARE(expected.size(), 1 + kAddresses.size());
        QVERIFY2(expected[0].startsWith("名称,地址,time (UTC+08:00),input,plc,"), expected[0].constData());

        const QByteArray bytes = fileBytes(log);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // for Excel to read it as UTF-8
        QList<QByteArray> written = records(bytes.mid(3));
        const QByteArray header = written.takeFirst();
        QCOMPARE(header, QByteArray(expected[0]).replace("time (", "时间 ("));
        QCOMPARE(written.count(header), 0);
        QVERIFY(written.size() >= 2 * kAddresses.size());
        QCOMPARE(written.size() % kAddresses.size(), 0);
        const QRegularExpression excelTime(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
        for (qsizetype row = 0; row < written.size(); ++row) {
            QCOMPARE(withoutTime(written[row]), withoutTime(expected[1 + row % kAddresses.size()]));
            QVERIFY2(excelTime.match(QString::fromUtf8(timeOf(written[row]))).hasMatch(),
                     written[row].constData());
        }
        if (!closeWindow) {
            // The next read appends to the same file, without a second header.
            const qsizetype before = written.size();
            window->readOnce();
            QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), kLongestWaitMs);
            const QList<QByteArray> again = records(fileBytes(log).mid(3));
            QCOMPARE(again.count(header), 1);
            QCOMPARE(again.size(), 1 + before + kAddresses.size());
        }
        QCOMPARE(server.otherRequests(), 0);
    }

    // 记录 chosen after a read's last round, before the window has heard
    // that it ended: no round takes the log, and the file is not held open
    // until the next read.
    void aLogChosenAsTheReadEndsIsClosed() {
        PlcTestServer server(memory(), Behaviour::Plc);
        setLink(server.startTcp());
        auto window = openTable();
        window->readOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its end waits in the event queue
        QVERIFY(window->reading());
        const QString path = QFileInfo(m_folder.filePath(QStringLiteral("parked.csv"))).absoluteFilePath();
        QVERIFY(window->startLog(path));
        QVERIFY(!heldOpen(path));
        QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), kLongestWaitMs);
        QVERIFY(window->logging()); // the next read takes it again
        window->stopLog();
    }

    // A log that cannot be written stops, says why after the live status
    // and unchecks 记录; the read goes on round after round.
    void failedLogStopsAlone_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("why");
        QTest::newRow("/dev/full") << QStringLiteral("/dev/full") << QStringLiteral("记录已停止：磁盘已满");
        QTest::newRow("missing folder")
            << QStringLiteral("missing/log.csv") << QStringLiteral("记录已停止：无法打开文件");
    }
    void failedLogStopsAlone() {
        QFETCH(QString, path);
        QFETCH(QString, why);
        if (path.startsWith(QLatin1Char('/')) && !QFile::exists(path)) {
            QSKIP("no /dev/full here");
        }
        if (!path.startsWith(QLatin1Char('/'))) {
            path = m_folder.filePath(path);
        }
        PlcTestServer server(memory(), Behaviour::Plc);
        setLink(server.startTcp());
        auto window = openTable();
        window->startWatching();
        QTRY_VERIFY_WITH_TIMEOUT(roundsShown(*window) >= 1, kLongestWaitMs);
        window->startLog(path);
        QTRY_VERIFY_WITH_TIMEOUT(!window->logAction()->isChecked(), kLongestWaitMs);
        QVERIFY(!window->logging());
        const int rounds = roundsShown(*window);
        QTRY_VERIFY_WITH_TIMEOUT(roundsShown(*window) >= rounds + 2, kLongestWaitMs);
        const QString status = window->liveStatusLabel()->text();
        QVERIFY2(status.startsWith(QStringLiteral("已连接")), qPrintable(status));
        QVERIFY2(status.endsWith(why), qPrintable(status));
        window->stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), kLongestWaitMs);
    }
};

QTEST_MAIN(ReadLogTest)
#include "read_log_test.moc"
