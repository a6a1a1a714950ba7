// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Renders every window, as a user first sees it, into PNG files for the docs.
#include "windows/common/about_links.h"
#include "windows/common/desktop_services.h"
#include "windows/common/song_font.h"
#include "windows/conversion/about_window.h"
#include "windows/conversion/conversion_window.h"
#include "windows/conversion/help_window.h"
#include "windows/lookup_window.h"
#include "windows/table/tag_table_window.h"
#include "windows/window_switcher.h"

#ifdef TARNOVEL_LIVE_SHOTS
#include "tests/plc_test_server.h"
#include "windows/common/stored_settings.h"
#include "windows/table/sim_controller.h"
#include "windows/table/trend_window.h"

#include <modbus.h>

#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QTimer>

#include <cmath>
#include <cstring>
#endif

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <cstdio>
#include <functional>

namespace {

class PrintedMessages final : public tarnovel::MessageService {
  public:
    void showInfo(QWidget *, const QString &text) override { std::printf("%s\n", qPrintable(text)); }
};

bool save(QWidget *window, const QString &path) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        return false;
    }
    QApplication::processEvents();
    return window->grab().save(path);
}

// The window with the tooltip of one cell, as the screen shows them together.
bool saveWithTooltip(QWidget *window, QWidget *cell, const QString &path) {
    QToolTip::showText(cell->mapToGlobal(QPoint(cell->width() / 2, cell->height())), cell->toolTip(), cell);
    QWidget *tip = nullptr;
    for (int i = 0; i < 50 && tip == nullptr; ++i) {
        QTest::qWait(20);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("QTipLabel") && widget->isVisible()) {
                tip = widget;
            }
        }
    }
    if (tip == nullptr) {
        return false;
    }
    QTest::qWait(100);
    const QRect area = window->frameGeometry().united(tip->frameGeometry()).adjusted(-4, -4, 4, 4);
    const bool saved =
        window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
    QToolTip::hideText();
    return saved;
}

void waitIdle(const tarnovel::TagTableWindow &window) {
    QElapsedTimer clock;
    clock.start();
    while (!window.idle() && clock.elapsed() < 10000) {
        QTest::qWait(20);
    }
}

// A 点表 window on the file `table`, written with `bytes`, once it is read;
// none when the file cannot be written.
tarnovel::TagTableWindow *openTable(tarnovel::WindowSwitcher &switcher, const QString &table,
                                    const QByteArray &bytes) {
    QFile file(table);
    if (!file.open(QIODevice::WriteOnly)) {
        return nullptr;
    }
    file.write(bytes);
    file.close();
    auto *window = static_cast<tarnovel::TagTableWindow *>(switcher.openTable(table));
    waitIdle(*window);
    return window;
}

// 点表 with a table that has converted rows, warnings for an S7-200 and errors.
bool saveTagTable(tarnovel::WindowSwitcher &switcher, const QString &table, const QString &path) {
    auto *window = openTable(switcher, table,
                             "名称,地址,说明\r\n"
                             "电机1运行,Q0.0,输出\r\n"
                             "电机1故障,I0.1,输入\r\n"
                             "液位,AIW4,模拟量\r\n"
                             "设定温度,VD100,REAL\r\n"
                             "报警字,VW200,\r\n"
                             "阀门开到位,V100.0,\r\n"
                             "扩展输入,I20.0,扩展模块\r\n"
                             "旧地址,VW9,\r\n"
                             "远端数据,VW30000,\r\n"
                             "备用,XYZ12,\r\n"
                             "计数位,40051.10,\r\n");
    if (window == nullptr) {
        return false;
    }
    window->familyBox()->setCurrentIndex(0); // S7-200, whose slave library maps fewer addresses
    waitIdle(*window);
    window->resize(1560, 400);
    return save(window, path);
}

#ifdef TARNOVEL_LIVE_SHOTS
// A pump station's process as the test slave holds it, at `seconds`.
PlcTestServer::Memory pumpStation(double seconds) {
    PlcTestServer::Memory memory;
    const auto putReal = [&memory](std::size_t byte, float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        memory.putDouble(byte, bits);
    };
    // The pump runs 10 s of every 16: the pressure follows it, the level falls while it runs.
    const double cycle = std::fmod(seconds, 16.0);
    const bool running = cycle < 10.0;
    const double level = running ? 2.6 - 0.1 * cycle : 1.6 + 1.0 * (cycle - 10.0) / 6.0;
    const double pressure =
        running ? 0.62 * (1 - std::exp(-cycle * 1.5)) + 0.02 * std::sin(seconds * 3.1) : 0.05;
    memory.q[0] = running ? 1 : 0;                                                           // Q0.0
    memory.aiw[2] = static_cast<std::uint16_t>(6400 + 25600 * level / 4.0);                  // AIW4
    putReal(100, static_cast<float>(pressure));                                              // VD100
    memory.putDouble(104, static_cast<std::uint32_t>(123400 + (running ? 7 * seconds : 0))); // VD104
    putReal(108, 65.5F);                                                                     // VD108
    memory.putWord(200, running ? 0x0000 : 0x0004);                                          // VW200
    memory.v[300] = running ? 1 : 0;                                                         // V300.0
    memory.putDouble(112, static_cast<std::uint32_t>(3600000 + 1000 * seconds));             // VD112
    putReal(116, static_cast<float>(level));                                                 // VD116
    return memory;
}

void waitMs(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QTest::qWait(20);
    }
}

// 点表 watching the slave while its process moves, the trend of three of
// its rows, and 地址查询 reading along.
bool saveLiveShots(tarnovel::WindowSwitcher &switcher, const QString &table,
                   const std::function<QString(const char *)> &path) {
    // The link and the interval first: the window takes them when it is made.
    PlcTestServer server(pumpStation(0), PlcTestServer::Behaviour::Plc);
    server.serveLonger(std::chrono::minutes(3), 100000);
    tarnovel::plc::LinkSettings link;
    link.target = *tarnovel::plc::parseTcpTarget(server.startTcp());
    QSettings settings(QStringLiteral("Tarnovel"), QStringLiteral("Tarnovel"));
    tarnovel::stored::setLink(settings, link);
    tarnovel::stored::setInterval(settings, 200);
    settings.sync();

    auto *window = openTable(switcher, table,
                             "名称,地址,类型\r\n"
                             "电机1运行,Q0.0,\r\n"
                             "电机1故障,I0.1,\r\n"
                             "液位,AIW4,\r\n"
                             "出口压力,VD100,REAL\r\n"
                             "流量累计,VD104,DINT\r\n"
                             "设定温度,VD108,REAL\r\n"
                             "报警字,VW200,WORD\r\n"
                             "阀门开到位,V300.0,\r\n"
                             "运行时间,VD112,DWORD\r\n"
                             "液位米数,VD116,REAL\r\n"
                             "远端数据,VW30000,\r\n");
    if (window == nullptr) {
        return false;
    }
    window->typeColumnBox()->setCurrentIndex(3);
    waitIdle(*window);

    QElapsedTimer process;
    process.start();
    QTimer moving;
    QObject::connect(&moving, &QTimer::timeout,
                     [&] { server.setMemory(pumpStation(double(process.elapsed()) / 1000)); });
    moving.start(100);

    window->resize(1900, 440);
    auto *selection = window->view()->selectionModel();
    for (const int row : {0, 3, 9}) {
        selection->select(window->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    auto *trend = window->showTrend();
    window->startWatching();
    auto *lookup = switcher.lookupWindow();
    lookup->addressField()->setText(QStringLiteral("VD100"));
    lookup->show();
    waitMs(40000);
    selection->clearSelection();
    bool saved = trend != nullptr && save(trend, path("trend"));
    saved = save(lookup, path("lookup_live")) && saved;
    saved = save(window, path("tag_table_live")) && saved;
    window->stopReading();
    QElapsedTimer clock;
    clock.start();
    while (window->reading() && clock.elapsed() < 30000) {
        QTest::qWait(20);
    }
    return saved;
}

// 点表 serving its table as 模拟 PLC, with values that move, two HMI
// clients polling it and one of them having written a set point.
bool saveSimulatorShot(tarnovel::WindowSwitcher &switcher, const QString &table, const QString &path) {
    auto *window = openTable(switcher, table,
                             "名称,地址,类型,数值\r\n"
                             "电机1运行,Q0.0,BOOL,toggle(4s)\r\n"
                             "电机1故障,I0.1,BOOL,0\r\n"
                             "液位,AIW4,INT,\"ramp(0,27648,20s)\"\r\n"
                             "出口压力,VD100,REAL,\"sine(2,6,10s)\"\r\n"
                             "流量累计,VD104,DINT,\"count(3,1s)\"\r\n"
                             "设定温度,VD108,REAL,45\r\n"
                             "报警字,VW200,WORD,16#0004\r\n"
                             "阀门开到位,V300.0,BOOL,1\r\n"
                             "运行时间,VD112,DWORD,3600\r\n"
                             "液位米数,VD116,REAL,2.75\r\n");
    if (window == nullptr) {
        return false;
    }
    window->familyBox()->setCurrentIndex(1); // S7-200 SMART
    waitIdle(*window);
    tarnovel::SimChoice choice;
    choice.setup = tarnovel::sim::defaultSetup(window->model()->setup().settings.family);
    choice.setup.address = window->model()->setup().settings;
    // The port the docs name, or another where it is taken.
    if (!window->simulator()->start(choice).isEmpty()) {
        choice.port = 0;
        if (!window->simulator()->start(choice).isEmpty()) {
            return false;
        }
    }
    const int port = window->simulator()->listening().section(QLatin1Char(':'), -1).toInt();
    std::vector<modbus_t *> clients;
    for (int i = 0; i < 2; ++i) {
        clients.push_back(modbus_new_tcp("127.0.0.1", port));
        modbus_set_slave(clients.back(), 1);
        modbus_connect(clients.back());
    }
    QTimer polling;
    QObject::connect(&polling, &QTimer::timeout, [&clients] {
        std::uint16_t words[70];
        for (modbus_t *client : clients) {
            modbus_read_registers(client, 50, 70, words);
        }
    });
    polling.start(50);
    waitMs(1500);
    const std::uint16_t setPoint[] = {0x4283, 0x0000}; // 65.5
    modbus_write_registers(clients.front(), 54, 2, setPoint);
    window->resize(1560, 400);
    waitMs(3000);
    const bool saved = save(window, path);
    polling.stop();
    for (modbus_t *client : clients) {
        modbus_close(client);
        modbus_free(client);
    }
    window->simulator()->stop();
    return saved;
}
#endif

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/icons/org.example.Tarnovel.png")));
    tarnovel::installSongFontSubstitutions();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(folder);

    // The look-up's remembered settings stay out of the user's own.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

    PrintedMessages messages;
    tarnovel::WindowSwitcher switcher(messages, tarnovel::aboutLinks(QCoreApplication::applicationDirPath()),
                                      [] {});
    using tarnovel::WindowId;
    const auto path = [&](const char *name) { return folder + "/" + name + suffix + ".png"; };

    auto *vBits = switcher.conversionWindow(WindowId::VBit);
    vBits->inputField()->setText(QStringLiteral("100.0"));
    vBits->generate();
    bool saved = save(vBits, path("v_bit"));
    saved = saveWithTooltip(vBits, vBits->modbusCell(1), path("v_bit_tooltip")) && saved;
    auto *vWords = switcher.conversionWindow(WindowId::VWord);
    vWords->inputField()->setText(QStringLiteral("100"));
    vWords->generate();
    saved = save(vWords, path("v_word")) && saved;
    auto *iBits = switcher.conversionWindow(WindowId::IBit);
    iBits->inputField()->setText(QStringLiteral("12.3"));
    iBits->generate();
    saved = save(iBits, path("i_bit")) && saved;
    auto *qBits = switcher.conversionWindow(WindowId::QBit);
    qBits->inputField()->setText(QStringLiteral("1.5"));
    qBits->generate();
    saved = save(qBits, path("q_bit")) && saved;
    saved = save(switcher.helpWindow(), path("help")) && saved;
    saved = save(switcher.aboutWindow(), path("about")) && saved;
    auto *lookup = switcher.lookupWindow();
    for (const auto &[input, name] :
         {std::pair{"40051.08", "lookup_40051_08"}, std::pair{"VD100", "lookup_vd100"}}) {
        lookup->addressField()->setText(QString::fromLatin1(input));
        saved = save(lookup, path(name)) && saved;
    }
    // An S7-1200 DB address, with MB_HOLD_REG at DB10.DBW0.
    tarnovel::ModbusSettings s7_1200;
    s7_1200.family = tarnovel::CpuFamily::S7_1200;
    lookup->usePlc(
        tarnovel::withHoldArea(s7_1200, std::get<tarnovel::HoldArea>(tarnovel::parseHoldArea(
                                            "P#DB10.DBX0.0 WORD 100", tarnovel::CpuFamily::S7_1200))));
    lookup->addressField()->setText(QStringLiteral("%DB10.DBD8"));
    saved = save(lookup, path("lookup_s7_1200")) && saved;
    lookup->usePlc(tarnovel::ModbusSettings{});
    saved =
        saveTagTable(switcher, settings.filePath(QStringLiteral("泵站点表.csv")), path("tag_table")) && saved;
#ifdef TARNOVEL_LIVE_SHOTS
    saved = saveLiveShots(switcher, settings.filePath(QStringLiteral("现场点表.csv")), path) && saved;
    saved = saveSimulatorShot(switcher, settings.filePath(QStringLiteral("模拟点表.csv")),
                              path("tag_table_simulator")) &&
            saved;
#endif
    return saved ? 0 : 1;
}
