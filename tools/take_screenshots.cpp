// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Renders every window, as a user first sees it, into PNG files for the docs.
#include "windows/about_links.h"
#include "windows/about_window.h"
#include "windows/conversion_window.h"
#include "windows/desktop_services.h"
#include "windows/help_window.h"
#include "windows/lookup_window.h"
#include "windows/song_font.h"
#include "windows/tag_table_window.h"
#include "windows/window_switcher.h"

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

// 点表 with a table that has converted rows, warnings for an S7-200 and errors.
bool saveTagTable(tarnovel::WindowSwitcher &switcher, const QString &table, const QString &path) {
    QFile file(table);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write("名称,地址,说明\r\n"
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
    file.close();
    auto *window = switcher.openTable(table);
    window->familyBox()->setCurrentIndex(0); // S7-200, whose slave library maps fewer addresses
    QElapsedTimer clock;
    clock.start();
    while (!window->idle() && clock.elapsed() < 10000) {
        QTest::qWait(20);
    }
    window->resize(1560, 400);
    return save(window, path);
}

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
    saved =
        saveTagTable(switcher, settings.filePath(QStringLiteral("泵站点表.csv")), path("tag_table")) && saved;
    return saved ? 0 : 1;
}
