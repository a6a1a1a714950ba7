// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Linked as tarnovel is on Linux: the 点表 windows and the libraries only
// they need come with the first table, from the module beside the program.
#include "app/table_module.h"
#include "tests/recording_messages.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <link.h>

#include <cstring>

namespace {

// Whether a library whose file name holds `part` is loaded.
bool loaded(const char *part) {
    struct Search {
        const char *part;
        bool found;
    } search{part, false};
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *data) {
            auto *looking = static_cast<Search *>(data);
            looking->found = looking->found || std::strstr(info->dlpi_name, looking->part) != nullptr;
            return 0;
        },
        &search);
    return search.found;
}

class TableModuleTest final : public QObject {
    Q_OBJECT
  private slots:
    void tablesComeWithTheirModule() {
        QTemporaryDir folder;
        const QString table = folder.filePath(QStringLiteral("泵站.csv"));
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("名称,地址\n泵,VW100\n");
        file.close();

        QVERIFY(!loaded("QCustomPlot"));
        QVERIFY(!loaded("modbus"));
        RecordingMessages messages;
        tarnovel::WindowSwitcher switcher(
            messages, {}, [] {}, [] { return tarnovel::loadTableModule(TARNOVEL_MODULE_FOLDER); });
        switcher.start();
        QVERIFY(!loaded("tarnovel-tables"));

        tarnovel::TableWindow *window = switcher.openTable(table);
        QVERIFY(window != nullptr);
        QVERIFY(loaded("tarnovel-tables") && loaded("QCustomPlot") && loaded("modbus"));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("点表 — 泵站.csv"));
        QVERIFY(messages.shown.isEmpty());
    }

    // Without its module the program goes on, and says why no table opens.
    void aMissingModuleIsSaid() {
        RecordingMessages messages;
        tarnovel::WindowSwitcher switcher(
            messages, {}, [] {}, [] { return tarnovel::loadTableModule(QStringLiteral("/nonexistent")); });
        switcher.start();
        QCOMPARE(switcher.openTable(QStringLiteral("/nonexistent/a.csv")), nullptr);
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown.at(0).startsWith(QStringLiteral("点表窗口无法加载：")));
    }
};

} // namespace

QTEST_MAIN(TableModuleTest)
#include "table_module_test.moc"
