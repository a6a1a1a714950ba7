// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// 模拟 PLC in the 点表 window: the table served on 127.0.0.1, read and
// written by a libmodbus client of the test's own, and read back by the
// window's own 监视.
#include "recording_messages.h"
#include "tag_table/english_wording.h"
#include "tests/live_window_support.h"
#include "windows/table/sim_controller.h"
#include "windows/table/sim_dialog.h"
#include "windows/table/tag_table_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <modbus.h>

#include <cstdint>
#include <memory>
#include <vector>

using tarnovel::SimDialog;
using tarnovel::TagTableModel;
using tarnovel::TagTableWindow;
using namespace live_window_support;

namespace {

// A table with a value column: a row each of the areas and types served.
const QByteArray kTable = "名称,地址,类型,数值\n"
                          "温度,VD100,REAL,12.5\n"
                          "速度,VW104,INT,-3\n"
                          "阀门,V106.0,BOOL,1\n"
                          "计数,VD108,DINT,-123456\n"
                          "电机,Q0.1,BOOL,1\n"
                          "液位,AIW2,INT,7\n"
                          "备用,VW200,WORD,\n"
                          "超限,VW300,INT,70000\n";

int liveColumn(const TagTableModel &model, int live) {
    return model.resultColumns() + live;
}

QStringList shownValues(const TagTableModel &model) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        values << model.index(row, liveColumn(model, TagTableModel::kLiveValue)).data().toString();
    }
    return values;
}

// A Modbus TCP master on 127.0.0.1, as an HMI under test would be.
class Client {
  public:
    explicit Client(int port) : m_context(modbus_new_tcp("127.0.0.1", port)) {
        modbus_set_slave(m_context, 1);
        modbus_set_response_timeout(m_context, 2, 0);
        m_connected = modbus_connect(m_context) == 0;
    }
    ~Client() {
        modbus_close(m_context);
        modbus_free(m_context);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connected() const { return m_connected; }
    // Registers of table 3 (input) or 4 (holding); empty when refused.
    std::vector<std::uint16_t> registers(int table, int offset, int count) {
        std::vector<std::uint16_t> words(static_cast<std::size_t>(count));
        const int read = table == 3 ? modbus_read_input_registers(m_context, offset, count, words.data())
                                    : modbus_read_registers(m_context, offset, count, words.data());
        return read == count ? words : std::vector<std::uint16_t>{};
    }
    int coil(int offset) {
        std::uint8_t bit = 0;
        return modbus_read_bits(m_context, offset, 1, &bit) == 1 ? bit : -1;
    }
    bool write(int offset, std::vector<std::uint16_t> words) {
        return modbus_write_registers(m_context, offset, static_cast<int>(words.size()), words.data()) ==
               static_cast<int>(words.size());
    }

  private:
    modbus_t *m_context;
    bool m_connected = false;
};

} // namespace

class SimWindowTest final : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_folder;
    RecordingMessages m_messages;
    tarnovel::tag_table::EnglishWording m_english;

    std::unique_ptr<TagTableWindow> openTable() {
        const QString path = writeTable(m_folder, QStringLiteral("served.csv"), kTable);
        auto window = std::make_unique<TagTableWindow>(settingsIn(m_folder), m_messages, m_english);
        window->open(path);
        waitIdle(*window);
        return window;
    }
    // 模拟 PLC… on a port the system chooses; the port, or 0 when it did not serve.
    static int serve(TagTableWindow &window, int port = 0) {
        window.simAction()->trigger();
        auto *dialog = window.findChild<SimDialog *>();
        if (dialog == nullptr) {
            return 0;
        }
        dialog->portField()->setValue(port);
        dialog->accept();
        if (!window.simulator()->serving()) {
            return 0;
        }
        return window.simulator()->listening().section(QLatin1Char(':'), -1).toInt();
    }
    // Opens the row's context menu and triggers the entry at `path`, a
    // submenu's title before it; gives the texts offered at its end.
    QStringList chooseInMenu(TagTableWindow &window, int row, const QStringList &path) {
        QStringList offered;
        QTimer::singleShot(0, this, [&offered, path] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            auto *top = menu;
            for (const QString &step : path) {
                QList<QAction *> actions = menu != nullptr ? menu->actions() : QList<QAction *>();
                offered.clear();
                QAction *chosen = nullptr;
                for (QAction *action : actions) {
                    if (!action->isSeparator()) {
                        offered << action->text();
                    }
                    chosen = action->text() == step ? action : chosen;
                }
                if (chosen == nullptr) {
                    break;
                }
                if (chosen->menu() != nullptr) {
                    menu = chosen->menu();
                } else {
                    chosen->trigger();
                }
            }
            if (top != nullptr) {
                top->close();
            }
        });
        const QTableView *view = window.view();
        emit window.view()->customContextMenuRequested(
            view->visualRect(window.model()->index(row, 0)).center());
        return offered;
    }
    static QModelIndex valueCell(const TagTableModel &model, int row) {
        return model.index(row, liveColumn(model, TagTableModel::kLiveValue));
    }

  private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void init() { settingsIn(m_folder)->clear(); }

    // Each row's value from the value column at its own registers, wide
    // types high word first, and shown in 数值.
    void servesEveryRowAtItsPlace() {
        auto window = openTable();
        const int port = serve(*window);
        QVERIFY(port > 0);
        const QString status = window->simStatusLabel()->text();
        QVERIFY2(status.startsWith(QStringLiteral("模拟 PLC：127.0.0.1:%1 · ").arg(port)),
                 qPrintable(status));
        QCOMPARE(shownValues(*window->model()),
                 (QStringList{"12.5", "-3", "1", "-123456", "1", "7", "0", "0"}));
        // A value the row's type cannot hold is said, and the row starts at 0.
        QVERIFY2(status.contains(QStringLiteral("1 行的数值列无法使用")), qPrintable(status));
        QVERIFY(valueCell(*window->model(), 7)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("70000")));
        Client client(port);
        QVERIFY(client.connected());
        struct Expected {
            int table;
            int offset;
            std::vector<std::uint16_t> words;
        };
        const Expected expected[] = {
            {4, 50, {0x4148, 0x0000}}, // VD100 REAL 12.5
            {4, 52, {0xFFFD}},         // VW104 INT -3
            {4, 53, {0x0100}},         // V106.0: bit 0 of VB106, the register's high byte
            {4, 54, {0xFFFE, 0x1DC0}}, // VD108 DINT -123456
            {3, 1, {7}},               // AIW2
            {4, 100, {0}},             // VW200 without a value
        };
        for (const Expected &place : expected) {
            QCOMPARE(client.registers(place.table, place.offset, static_cast<int>(place.words.size())),
                     place.words);
        }
        QCOMPARE(client.coil(1), 1); // Q0.1
    }

    // 数值 edited goes to the simulated PLC; a value its type cannot hold is
    // refused with the reason and sets nothing; a generator moves the value.
    void editsAreServed() {
        auto window = openTable();
        const int port = serve(*window);
        QVERIFY(port > 0);
        TagTableModel &model = *window->model();
        Client client(port);
        struct Edit {
            int row;
            const char *text;
            bool taken;
            int offset;
            std::vector<std::uint16_t> words;
        };
        const Edit edits[] = {
            {1, "42", true, 52, {42}},
            {1, "70000", false, 52, {42}}, // past INT
            {1, "abc", false, 52, {42}},
            {0, "-0.5", true, 50, {0xBF00, 0x0000}},
            {3, "2147483647", true, 54, {0x7FFF, 0xFFFF}},
            {2, "2", false, 53, {0x0100}}, // no BOOL
        };
        for (const Edit &edit : edits) {
            QCOMPARE(model.setData(valueCell(model, edit.row), QString::fromUtf8(edit.text)), edit.taken);
            QCOMPARE(client.registers(4, edit.offset, static_cast<int>(edit.words.size())), edit.words);
            const QString tip = valueCell(model, edit.row).data(Qt::ToolTipRole).toString();
            QVERIFY2(edit.taken == tip.isEmpty(), qPrintable(tip));
            QVERIFY(edit.taken || window->simStatusLabel()->text().endsWith(tip));
        }
        QCOMPARE(valueCell(model, 1).data().toString(), QStringLiteral("42"));

        QVERIFY(model.setData(valueCell(model, 1), QStringLiteral("count(1,50ms)")));
        QVERIFY(
            valueCell(model, 1).data(Qt::ToolTipRole).toString().contains(QStringLiteral("count(1,50ms)")));
        const auto first = client.registers(4, 52, 1);
        QTRY_VERIFY_WITH_TIMEOUT(client.registers(4, 52, 1) != first, kLongestWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(valueCell(model, 1).data().toString() != QStringLiteral("0"),
                                 kLongestWaitMs);
    }

    // A served row's menu: a type serves the row's bits as it, 生成器 ▸
    // asks for the generator's text and sets it moving in that type.
    void theRowMenuChoosesTypeAndGenerator() {
        auto window = openTable();
        const int port = serve(*window);
        QVERIFY(port > 0);
        TagTableModel &model = *window->model();
        Client client(port);
        QCOMPARE(chooseInMenu(*window, 0, {"DWORD"}), (QStringList{"DWORD", "DINT", "REAL", "生成器"}));
        QCOMPARE(valueCell(model, 0).data().toString(), QStringLiteral("1095237632")); // 12.5's bits
        QCOMPARE(client.registers(4, 50, 2), (std::vector<std::uint16_t>{0x4148, 0x0000}));

        QCOMPARE(chooseInMenu(*window, 0, {"生成器", "斜坡 ramp…"}),
                 (QStringList{"常数…", "斜坡 ramp…", "正弦 sine…", "翻转 toggle…", "计数 count…"}));
        auto *input = window->findChild<QInputDialog *>();
        QVERIFY(input != nullptr);
        QCOMPARE(input->textValue(), QStringLiteral("ramp(0,100,10s)"));
        input->setTextValue(QStringLiteral("ramp(1000,2000,200ms)"));
        input->accept();
        QVERIFY(window->simulator()->generatorOf(model.fileRow(0)).has_value());
        // A DWORD ramp, high word first: 0 above, 1000 to 2000 below.
        const auto ramped = [&client] {
            const auto words = client.registers(4, 50, 2);
            return words.size() == 2 && words[0] == 0 && words[1] >= 1000 && words[1] <= 2000;
        };
        QTRY_VERIFY_WITH_TIMEOUT(ramped(), kLongestWaitMs);
        const QString before = valueCell(model, 0).data().toString();
        QTRY_VERIFY_WITH_TIMEOUT(valueCell(model, 0).data().toString() != before, kLongestWaitMs);
    }

    // A master's write shows in its row, marked, with its time, until the
    // row is edited; one no row covers is said in the status line.
    void writesShowInTheirRows() {
        auto window = openTable();
        const int port = serve(*window);
        QVERIFY(port > 0);
        TagTableModel &model = *window->model();
        Client client(port);
        const QModelIndex time = model.index(3, liveColumn(model, TagTableModel::kLiveTime));
        QVERIFY(!valueCell(model, 3).data(Qt::BackgroundRole).isValid());
        QVERIFY(client.write(54, {0x0000, 0x0063}));
        QTRY_COMPARE_WITH_TIMEOUT(valueCell(model, 3).data().toString(), QStringLiteral("99"),
                                  kLongestWaitMs);
        QVERIFY(valueCell(model, 3).data(Qt::BackgroundRole).isValid());
        QVERIFY(!time.data().toString().isEmpty());
        QVERIFY(valueCell(model, 3).data(Qt::ToolTipRole).toString().contains(QStringLiteral("127.0.0.1")));
        QVERIFY(!valueCell(model, 1).data(Qt::BackgroundRole).isValid()); // not its registers

        QVERIFY(client.write(160, {1}));
        // Said by its reference and PLC address, with HoldStart VB0.
        QTRY_VERIFY_WITH_TIMEOUT(
            window->simStatusLabel()->text().contains(QStringLiteral("写入 40161（VW320）")), kLongestWaitMs);

        QVERIFY(model.setData(valueCell(model, 3), QStringLiteral("5")));
        QVERIFY(!valueCell(model, 3).data(Qt::BackgroundRole).isValid());
        QVERIFY(time.data().toString().isEmpty());
    }

    // Sorted while served, each row still shows its own address's value,
    // and a write lands in the row of its address.
    void theValuesFollowTheirRowsWhenSorted() {
        auto window = openTable();
        const int port = serve(*window);
        QVERIFY(port > 0);
        TagTableModel &model = *window->model();
        model.sort(1, Qt::DescendingOrder); // 地址
        waitIdle(*window);
        QStringList addresses;
        for (int row = 0; row < model.rowCount(); ++row) {
            addresses << model.index(row, 1).data().toString();
        }
        QCOMPARE(addresses,
                 (QStringList{"VW300", "VW200", "VW104", "VD108", "VD100", "V106.0", "Q0.1", "AIW2"}));
        QCOMPARE(shownValues(model), (QStringList{"0", "0", "-3", "-123456", "12.5", "1", "1", "7"}));
        Client client(port);
        QSignalSpy redrawn(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(client.write(100, {77})); // VW200
        QTRY_COMPARE_WITH_TIMEOUT(valueCell(model, 1).data().toString(), QStringLiteral("77"),
                                  kLongestWaitMs);
        // The view is told of the cell where the row now stands.
        const auto told = [&redrawn, cell = valueCell(model, 1)] {
            for (const QList<QVariant> &signal : redrawn) {
                const auto first = signal.at(0).toModelIndex();
                const auto last = signal.at(1).toModelIndex();
                if (first.row() <= cell.row() && cell.row() <= last.row() &&
                    first.column() <= cell.column() && cell.column() <= last.column()) {
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(told(), kLongestWaitMs);
        QVERIFY(valueCell(model, 1).data(Qt::BackgroundRole).isValid());
        QVERIFY(!valueCell(model, 7).data(Qt::BackgroundRole).isValid());
    }

    // The status line counts the clients connected; 停止模拟 and closing
    // the window stop serving at once.
    void theStatusCountsClientsAndStopping() {
        auto window = openTable();
        window->show();
        const int port = serve(*window);
        QVERIFY(port > 0);
        QLabel *status = window->simStatusLabel();
        {
            Client one(port);
            Client two(port);
            QVERIFY(one.connected() && two.connected());
            QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral(" · 2 个客户端 · ")),
                                     kLongestWaitMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral(" · 0 个客户端 · ")), kLongestWaitMs);
        window->simStopAction()->trigger();
        QVERIFY(!window->simulator()->serving());
        QVERIFY(!Client(port).connected());
        QVERIFY(!valueCell(*window->model(), 0).flags().testFlag(Qt::ItemIsEditable));

        const int again = serve(*window);
        QVERIFY(again > 0);
        Client held(again);
        QVERIFY(held.connected());
        QElapsedTimer clock;
        clock.start();
        window->close();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!window->simulator()->serving());
        QVERIFY(held.registers(4, 50, 1).empty());
    }

    // The dialog warns of every interface and keeps a port in use open with why.
    void theDialogSaysWhy() {
        auto first = openTable();
        const int port = serve(*first);
        QVERIFY(port > 0);
        auto second = openTable();
        second->simAction()->trigger();
        auto *dialog = second->findChild<SimDialog *>();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->portField()->value(), 1502);
        QCOMPARE(dialog->hostField()->text(), QStringLiteral("127.0.0.1"));
        QVERIFY(!dialog->warnsOfEveryInterface());
        dialog->hostField()->setText(QStringLiteral("0.0.0.0"));
        QVERIFY(dialog->message().contains(QStringLiteral("任何设备")));
        dialog->hostField()->setText(QStringLiteral("127.0.0.1"));
        dialog->portField()->setValue(port);
        dialog->accept();
        QVERIFY(!second->simulator()->serving());
        QVERIFY2(dialog->message().contains(QString::number(port)), qPrintable(dialog->message()));
        QVERIFY(second->findChild<SimDialog *>() == dialog); // still open
    }

    // The check before site: 监视 from the same window against its own
    // simulator reads back every row's value as set.
    void watchingTheSimulatorReadsBackEveryValue() {
        auto window = openTable();
        const int port = serve(*window);
        QVERIFY(port > 0);
        TagTableModel &model = *window->model();
        QVERIFY(model.setData(valueCell(model, 1), QStringLiteral("1234")));
        const QStringList set = shownValues(model);
        storeLink(*settingsIn(m_folder), "127.0.0.1:" + std::to_string(port), false, 2000);
        window->intervalBox()->setValue(100);
        window->startWatching();
        QTRY_VERIFY_WITH_TIMEOUT(window->liveStatusLabel()->text().contains(QStringLiteral("轮数 2")),
                                 kLongestWaitMs);
        QCOMPARE(shownValues(model), set);
        const QStringList errors = [&model] {
            QStringList cells;
            for (int row = 0; row < model.rowCount(); ++row) {
                cells << model.index(row, liveColumn(model, TagTableModel::kLiveError)).data().toString();
            }
            return cells;
        }();
        QCOMPARE(errors, QStringList(set.size(), QString()));
        window->stopReading();
        QTRY_VERIFY_WITH_TIMEOUT(!window->reading(), kLongestWaitMs);
        QCOMPARE(shownValues(model), set);
    }
};

QTEST_MAIN(SimWindowTest)
#include "sim_window_test.moc"
