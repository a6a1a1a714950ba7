// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 读取 and 监视 in the 点表 window against a slave of our own, over TCP on
// 127.0.0.1 and over a pseudo-terminal: what the rows show, what the status
// line says, and that a stop never waits for the network. Every slave
// checks that it was sent function codes 01 to 04 only.
#include "recording_messages.h"
#include "tag_table/english_wording.h"
#include "tests/live_window_support.h"
#include "tests/plc_test_server.h"
#include "windows/lookup_feed.h"
#include "windows/lookup_window.h"
#include "windows/common/stored_settings.h"
#include "windows/table/tag_table_window.h"
#include "windows/table/trend_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcustomplot.h>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using tarnovel::TagTableModel;
using tarnovel::TagTableWindow;
using Behaviour = PlcTestServer::Behaviour;
using namespace live_window_support;

namespace {

// The texts of the last column with `heading`, a row each, in the rows'
// order: the live columns come last, after a file's own 类型.
QStringList shownColumn(const QAbstractItemModel &model, const QString &heading) {
    int column = model.columnCount() - 1;
    while (column > 0 && model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() != heading) {
        --column;
    }
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row) {
        cells << model.index(row, column).data().toString();
    }
    return cells;
}

bool marked(const TagTableModel &model, int row) {
    return model.index(row, model.resultColumns() + TagTableModel::kLiveValue)
        .data(Qt::BackgroundRole)
        .isValid();
}

// A port on 127.0.0.1 whose connects hang, as a host that drops them does:
// a listener that accepts nothing, with its one-place queue filled.
class SilentPort {
  public:
    SilentPort() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size);
        ::listen(m_listener, 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size);
        m_address = address;
        for (int filler = 0; filler < 3; ++filler) {
            connectOne();
        }
    }
    ~SilentPort() {
        for (const int socket : m_clients) {
            ::close(socket);
        }
        ::close(m_listener);
    }
    std::string target() const { return "127.0.0.1:" + std::to_string(ntohs(m_address.sin_port)); }
    // Whether one more connect still waits after `ms`.
    bool hangs(int ms) {
        pollfd watched{connectOne(), POLLOUT, 0};
        return ::poll(&watched, 1, ms) == 0;
    }

  private:
    int connectOne() {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(socket, reinterpret_cast<const sockaddr *>(&m_address), sizeof m_address);
        m_clients.push_back(socket);
        return socket;
    }
    int m_listener = -1;
    sockaddr_in m_address{};
    std::vector<int> m_clients;
};

} // namespace

class LiveValuesTest final : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_folder;
    RecordingMessages m_messages;
    tarnovel::tag_table::EnglishWording m_english;

    std::unique_ptr<QSettings> settings() const { return settingsIn(m_folder); }
    void setLink(const std::string &target, bool rtu, int timeoutMs = 2000) const {
        storeLink(*settings(), target, rtu, timeoutMs);
    }
    // A window with a table of `lines`, its first column the address, its second the type.
    std::unique_ptr<TagTableWindow> openTable(const QByteArray &lines, bool typed) {
        const QString path = writeTable(m_folder, QStringLiteral("tags.csv"), "地址,类型\n" + lines);
        auto window = std::make_unique<TagTableWindow>(settings(), m_messages, m_english);
        window->open(path);
        waitIdle(*window);
        if (typed) {
            window->typeColumnBox()->setCurrentIndex(2);
            waitIdle(*window);
        }
        return window;
    }
    static bool readOnce(TagTableWindow &window) {
        window.readOnce();
        QElapsedTimer clock;
        clock.start();
        while (window.reading() && clock.elapsed() < kLongestWaitMs) {
            QTest::qWait(10);
        }
        return !window.reading();
    }

  private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void init() { settings()->clear(); }

    // Each type decodes its registers as the PLC holds them, over either link.
    void typedValues_data() {
        QTest::addColumn<bool>("rtu");
        QTest::newRow("tcp") << false;
        QTest::newRow("rtu") << true;
    }
    void typedValues() {
        QFETCH(bool, rtu);
        PlcTestServer::Memory memory;
        memory.putDouble(100, 0x42C80000);  // 100.0
        memory.putDouble(104, 0xFFFE1DC0);  // -123456
        memory.putDouble(108, 3000000000U); // above 2^31
        memory.v[112] = 0xAB;               // 171
        memory.putDouble(116, 0x3F800000);  // 1.0, a VD without a type
        PlcTestServer server(memory, Behaviour::Plc);
        setLink(rtu ? server.startRtu() : server.startTcp(), rtu);
        auto window = openTable("VD100,REAL\nVD104,DINT\nVD108,DWORD\nVB112,BYTE\nVD116,\n", true);
        QVERIFY(readOnce(*window));
        const TagTableModel &model = *window->model();
        QCOMPARE(shownColumn(model, QStringLiteral("类型")),
                 (QStringList{"REAL", "DINT", "DWORD", "BYTE", ""}));
        QCOMPARE(shownColumn(model, QStringLiteral("数值")),
                 (QStringList{"100", "-123456", "3000000000", "171", "DINT 1065353216, REAL 1"}));
        QCOMPARE(shownColumn(model, QStringLiteral("读取错误")), (QStringList{"", "", "", "", ""}));
        QVERIFY(!shownColumn(model, QStringLiteral("时间")).contains(QString()));
        const QString status = window->liveStatusLabel()->text();
        QVERIFY2(status.startsWith(QStringLiteral("已连接；每轮请求 1；")), qPrintable(status));
        QVERIFY2(status.endsWith(QStringLiteral("轮数 1；失败 0 行")), qPrintable(status));
        QCOMPARE(server.requests(3), 1);
        QCOMPARE(server.otherRequests(), 0);
    }

    // The type chosen from a row's context menu applies from the next round
    // of a running 监视, and the menu offers only the types the area holds.
    void contextMenuChangesTheType() {
        PlcTestServer::Memory memory;
        memory.putDouble(100, 0x42C80000);
        PlcTestServer server(memory, Behaviour::Plc);
        setLink(server.startTcp(), false);
        auto window = openTable("VD100,REAL\n", true);
        window->intervalBox()->setValue(100);
        window->startWatching();
        const TagTableModel &model = *window->model();
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(model, QStringLiteral("数值")), QStringList{"100"},
                                  kLongestWaitMs);
        QStringList offered;
        QTimer::singleShot(0, this, [&offered] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            for (QAction *action : menu->actions()) {
                offered << action->text();
                if (action->text() == QStringLiteral("DWORD")) {
                    action->trigger();
                }
            }
            menu->close();
        });
        const QTableView *view = window->view();
        emit window->view()->customContextMenuRequested(view->visualRect(model.index(0, 0)).center());
        QCOMPARE(offered, (QStringList{"DWORD", "DINT", "REAL"}));
        QCOMPARE(shownColumn(model, QStringLiteral("类型")), QStringList{"DWORD"});
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(model, QStringLiteral("数值")), QStringList{"1120403456"},
                                  kLongestWaitMs);
        QVERIFY(!marked(model, 0)); // the same bits read another way are no change
        window->stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), kLongestWaitMs);
        QCOMPARE(server.otherRequests(), 0);
    }

    // 监视 goes on when the table is converted anew, with the new types and
    // the new address column; no round of the old rows is shown after it,
    // and a trend of rows that became other tags closes.
    void theWatchFollowsTheTable() {
        PlcTestServer::Memory memory;
        memory.putWord(0, 0xFFFF);
        memory.putWord(2, 7);
        PlcTestServer server(memory, Behaviour::Plc);
        setLink(server.startTcp(), false);
        const QString path =
            writeTable(m_folder, QStringLiteral("follow.csv"), "地址,类型,备用\nVW0,WORD,VW2\n");
        TagTableWindow window(settings(), m_messages, m_english);
        window.open(path);
        waitIdle(window);
        window.typeColumnBox()->setCurrentIndex(0); // 无: the area's own type, as a table without one reads
        waitIdle(window);
        window.intervalBox()->setValue(100);
        window.startWatching();
        const TagTableModel &model = *window.model();
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(model, QStringLiteral("数值")), QStringList{"-1"},
                                  kLongestWaitMs);
        window.typeColumnBox()->setCurrentIndex(2);
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(model, QStringLiteral("数值")), QStringList{"65535"},
                                  kLongestWaitMs);
        QVERIFY(window.watching());
        window.view()->selectRow(0);
        QPointer<tarnovel::TrendWindow> trend = window.showTrend();
        QVERIFY(trend);
        window.addressColumnBox()->setCurrentIndex(2);
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(model, QStringLiteral("数值")), QStringList{"7"},
                                  kLongestWaitMs);
        QVERIFY(window.watching());
        QTRY_VERIFY_WITH_TIMEOUT(trend.isNull(), kLongestWaitMs);
        window.stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(!window.reading(), kLongestWaitMs);
        QCOMPARE(server.otherRequests(), 0);
    }

    // A connection given on the command line is read over without being
    // saved: the one in the settings stays for the next run.
    void aGivenLinkIsNotSaved() {
        PlcTestServer::Memory memory;
        memory.putWord(0, 4660);
        PlcTestServer server(memory, Behaviour::Plc);
        setLink("127.0.0.1:1", false);
        auto window = openTable("VW0,\n", false);
        tarnovel::plc::LinkSettings given;
        given.target = *tarnovel::plc::parseTcpTarget(server.startTcp());
        window->useLink(given);
        QVERIFY(readOnce(*window));
        QCOMPARE(shownColumn(*window->model(), QStringLiteral("数值")), QStringList{"4660"});
        const auto saved = std::get<tarnovel::plc::TcpTarget>(tarnovel::stored::link(*settings()).target);
        QCOMPARE(saved.port, std::string("1"));
        QCOMPARE(server.otherRequests(), 0);
    }

    // A value that differs from the last read is marked for a moment; the
    // same value is not.
    void changedValueIsMarked() {
        PlcTestServer::Memory before;
        before.putWord(0, 1);
        before.putWord(2, 7);
        PlcTestServer::Memory after = before;
        after.putWord(0, 2);
        PlcTestServer first(before, Behaviour::Plc);
        PlcTestServer second(after, Behaviour::Plc);
        setLink(first.startTcp(), false);
        auto window = openTable("VW0,\nVW2,\n", false);
        QVERIFY(readOnce(*window));
        const TagTableModel &model = *window->model();
        QVERIFY(!marked(model, 0)); // a first value is no change
        setLink(second.startTcp(), false);
        QVERIFY(readOnce(*window));
        QCOMPARE(shownColumn(model, QStringLiteral("数值")), (QStringList{"2", "7"}));
        QVERIFY(marked(model, 0));
        QVERIFY(!marked(model, 1));
        QTRY_VERIFY_WITH_TIMEOUT(!marked(model, 0), 3 * TagTableModel::kChangeShownMs);
        QCOMPARE(first.otherRequests() + second.otherRequests(), 0);
    }

    // 监视 goes on through a slave that drops the link and refuses it for
    // two rounds: the status line says so, and the values come back. It is
    // asked for before the table is read, as a link on the command line does.
    void pollingSurvivesSlaveRestart() {
        PlcTestServer::Memory memory;
        memory.putWord(0, 4660);
        PlcTestServer server(memory, Behaviour::Plc);
        server.goAwayAfter(3, 2);
        setLink(server.startTcp(), false, 500);
        tarnovel::stored::setInterval(*settings(), 100);
        const QString path = writeTable(m_folder, QStringLiteral("restart.csv"), "地址\nVW0\n");
        TagTableWindow window(settings(), m_messages, m_english);
        window.watchWhenOpened();
        window.open(path);
        QLabel *status = window.liveStatusLabel();
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("连接中断：")), kLongestWaitMs);
        QCOMPARE(shownColumn(*window.model(), QStringLiteral("数值")), QStringList{""});
        QVERIFY(!shownColumn(*window.model(), QStringLiteral("读取错误")).constFirst().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("已连接")), kLongestWaitMs);
        QCOMPARE(shownColumn(*window.model(), QStringLiteral("数值")), QStringList{"4660"});
        QVERIFY(window.reading());
        QVERIFY(server.requests(3) > 3);
        window.stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(!window.reading(), kLongestWaitMs);
        QVERIFY2(status->text().endsWith(QStringLiteral("；已停止")), qPrintable(status->text()));
        QCOMPARE(server.otherRequests(), 0);
    }

    // While a table is watched, 地址查询 shows its own address's value from
    // the same rounds, follows a new address and says why one has none,
    // while the table's rows and their count stay as they are; the rows go
    // when the watch ends.
    void lookupReadsAlongTheWatch() {
        PlcTestServer::Memory memory;
        memory.holdingRegisters = 100; // VB0 to VB199
        memory.putWord(0, 7);
        memory.putWord(10, 42);
        memory.putDouble(4, 0x42C80000); // 100.0
        PlcTestServer server(memory, Behaviour::Plc);
        setLink(server.startTcp(), false);
        auto window = openTable("VW0,\n", false);
        tarnovel::LookupWindow lookup(settings());
        lookup.addressField()->setText(QStringLiteral("VW10"));
        lookup.show();
        tarnovel::LookupFeed feed;
        feed.setLookup(&lookup);
        feed.addTable(window.get());
        const QString value = QStringLiteral("数值");
        QCOMPARE(lookup.value(value), QString()); // nothing watched: no live rows

        window->intervalBox()->setValue(100);
        window->startWatching();
        QTRY_COMPARE_WITH_TIMEOUT(lookup.value(value), QStringLiteral("42"), kLongestWaitMs);
        QVERIFY(!lookup.value(QStringLiteral("时间")).isEmpty());
        lookup.addressField()->setText(QStringLiteral("VD4"));
        QTRY_COMPARE_WITH_TIMEOUT(lookup.value(value), QStringLiteral("DINT 1120403456, REAL 100"),
                                  kLongestWaitMs);
        // A round under way when the address changed carries the old one's value.
        const auto old = std::get<tarnovel::AddressConversion>(tarnovel::convertAddress("VW10", {}));
        lookup.showLiveValue(old, QStringLiteral("42"), QStringLiteral("—"));
        QCOMPARE(lookup.value(value), QStringLiteral("DINT 1120403456, REAL 100"));
        lookup.addressField()->setText(QStringLiteral("VW300"));
        QTRY_VERIFY_WITH_TIMEOUT(lookup.value(value).startsWith(QStringLiteral("异常 02")), kLongestWaitMs);
        QCOMPARE(shownColumn(*window->model(), value), QStringList{"7"});
        QVERIFY2(window->liveStatusLabel()->text().endsWith(QStringLiteral("失败 0 行")),
                 qPrintable(window->liveStatusLabel()->text()));

        window->stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), kLongestWaitMs);
        QCOMPARE(lookup.value(value), QString());
        QCOMPARE(server.otherRequests(), 0);
    }

    // 趋势 draws the selected rows' values from each round read while it is
    // open, named by their addresses and tags, a REAL kept as one and a BOOL
    // on the bits' axis; a row without one number to draw is refused with a
    // message.
    void trendPlotsTheSelectedRows() {
        PlcTestServer::Memory memory;
        memory.putDouble(100, 0x42C80000); // 100.0
        memory.v[104] = 0x01;              // V104.0 set
        memory.putWord(106, 0xFFFE);       // -2 as INT
        PlcTestServer server(memory, Behaviour::Plc);
        setLink(server.startTcp(), false);
        const QString path =
            writeTable(m_folder, QStringLiteral("trend.csv"),
                       "名称,地址,类型\n温度,VD100,REAL\n运行,V104.0,\n差值,VW106,INT\n未定,VD108,\n");
        TagTableWindow window(settings(), m_messages, m_english);
        window.open(path);
        waitIdle(window);
        window.addressColumnBox()->setCurrentIndex(1);
        window.typeColumnBox()->setCurrentIndex(3);
        waitIdle(window);
        const auto select = [&window](std::initializer_list<int> rows) {
            auto *selection = window.view()->selectionModel();
            selection->clearSelection();
            for (const int row : rows) {
                selection->select(window.model()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        };

        m_messages.shown.clear();
        select({3});
        QVERIFY(!window.showTrend());
        QCOMPARE(m_messages.shown.size(), 1);
        QVERIFY2(m_messages.shown.constFirst().startsWith(QStringLiteral("VD108 ")),
                 qPrintable(m_messages.shown.constFirst()));

        select({0, 1, 2});
        tarnovel::TrendWindow *trend = window.showTrend();
        QVERIFY(trend);
        QCOMPARE(trend->legendTexts(), (QStringList{"VD100 温度", "V104.0 运行", "VW106 差值"}));
        window.intervalBox()->setValue(100);
        window.startWatching();
        QTRY_VERIFY_WITH_TIMEOUT(trend->history().sampleCount(2) >= 2, kLongestWaitMs);
        window.stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(!window.reading(), kLongestWaitMs);
        const double drawn[] = {100.0, 1.0, -2.0};
        for (std::size_t series = 0; series < 3; ++series) {
            const auto samples = trend->history().samples(series);
            QVERIFY(!samples.empty());
            QCOMPARE(samples.back().value, drawn[series]);
            QCOMPARE(samples.back().real, series == 0); // the REAL's CSV text is its float's
        }
        // The BOOL row on the bits' own axis.
        QVERIFY(trend->bitsRect() != nullptr);
        QCOMPARE(trend->plot()->graph(1)->valueAxis(), trend->bitsRect()->axis(QCPAxis::atLeft));
        QCOMPARE(server.otherRequests(), 0);
    }

    // A slave that was never reached is 未连接, with the reason on every row.
    void nothingListening() {
        std::string closed;
        {
            PlcTestServer gone({}, Behaviour::Plc);
            closed = gone.startTcp();
        }
        setLink(closed, false);
        auto window = openTable("VW0,\nVW2,\n", false);
        QVERIFY(readOnce(*window));
        const QString status = window->liveStatusLabel()->text();
        QVERIFY2(status.startsWith(QStringLiteral("未连接：连接被拒绝")), qPrintable(status));
        QVERIFY2(status.endsWith(QStringLiteral("失败 2 行")), qPrintable(status));
        QCOMPARE(shownColumn(*window->model(), QStringLiteral("数值")), (QStringList{"", ""}));
        for (const QString &error : shownColumn(*window->model(), QStringLiteral("读取错误"))) {
            QVERIFY2(error.startsWith(QStringLiteral("连接被拒绝")), qPrintable(error));
        }
    }

    // Rows past MaxHold are refused with exception 02 and say so; the rows
    // the slave holds are read all the same.
    void exception02SpoilsOnlyItsRows() {
        PlcTestServer::Memory memory;
        memory.putWord(0, 4660);
        memory.putWord(8, 99);
        memory.holdingRegisters = 10;
        PlcTestServer server(memory, Behaviour::Plc);
        setLink(server.startTcp(), false);
        auto window = openTable("VW0,\nVW100,\nVW8,\n", false);
        QVERIFY(readOnce(*window));
        const TagTableModel &model = *window->model();
        QCOMPARE(shownColumn(model, QStringLiteral("数值")), (QStringList{"4660", "", "99"}));
        const QStringList errors = shownColumn(model, QStringLiteral("读取错误"));
        QVERIFY2(errors[0].isEmpty() && errors[2].isEmpty(), qPrintable(errors.join('|')));
        QVERIFY2(errors[1].contains(QStringLiteral("异常 02")), qPrintable(errors[1]));
        const QString status = window->liveStatusLabel()->text();
        QVERIFY2(status.startsWith(QStringLiteral("已连接")), qPrintable(status));
        QVERIFY2(status.endsWith(QStringLiteral("失败 1 行")), qPrintable(status));
        QCOMPARE(server.otherRequests(), 0);
    }

    // A stop while a request waits for a slave that never answers ends at
    // once, not after the request's timeout, however it is asked for.
    void stopMidRead_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("停止") << QStringLiteral("停止");
        QTest::newRow("F6 again") << QStringLiteral("监视");
        QTest::newRow("window closed") << QString();
    }
    void stopMidRead() {
        QFETCH(QString, how);
        PlcTestServer server({}, Behaviour::Silent);
        setLink(server.startTcp(), false, 8000);
        auto window = openTable("VW0,\n", false);
        window->startWatching();
        QTRY_VERIFY_WITH_TIMEOUT(server.firstRequestAt().has_value(), kLongestWaitMs);
        QVERIFY(window->reading());
        QElapsedTimer clock;
        clock.start();
        if (how.isEmpty()) {
            window->close();
            window.reset();
        } else {
            window->findChild<QAction *>(how)->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), kLongestWaitMs);
            QVERIFY(!window->findChild<QAction *>(QStringLiteral("监视"))->isChecked());
        }
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(server.otherRequests(), 0);
    }

    // A window closed while it connects to a host that never answers does
    // not wait for the connect's timeout.
    void closingDuringAConnect() {
        SilentPort port;
        if (!port.hangs(300)) {
            QSKIP("this system answers a connect to a full queue");
        }
        setLink(port.target(), false, 8000);
        auto window = openTable("VW0,\n", false);
        window->startWatching();
        QTest::qWait(300);
        QVERIFY(window->reading());
        QElapsedTimer clock;
        clock.start();
        window->close();
        window.reset();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_MAIN(LiveValuesTest)
#include "live_values_test.moc"
