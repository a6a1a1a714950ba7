// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Started by startup_bench beside startup_probe: a bare window with the V bit
// window's controls, texts and fonts, in an executable that links Qt Widgets
// alone, so the program's other libraries are counted against it. Reports
// the moment the window is first painted, unless given "stay".
#include "bench/first_paint.h"
#include "windows/common/song_font.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <cstring>

int main(int argc, char *argv[]) {
    // "stay": keep the window open, for a benchmark that watches it map.
    const bool stay = argc > 1 && std::strcmp(argv[1], "stay") == 0;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    FirstPaint probe;
    if (!stay) {
        application.installEventFilter(&probe);
    }
    tarnovel::installSongFontSubstitutions();
    const auto song = [](double points) {
        QFont font(QStringLiteral("宋体"));
        font.setPointSizeF(points);
        return font;
    };
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestrune—V位地址区"));
    auto *client = new QWidget(&window);
    window.setCentralWidget(client);
    QMenu *menu = window.menuBar()->addMenu(QStringLiteral("地址区选择"));
    for (const char *item : {"V字地址", "I位地址", "Q位地址"}) {
        menu->addAction(QString::fromUtf8(item));
    }
    window.menuBar()->addAction(QStringLiteral("计算说明"));
    window.menuBar()->addAction(QStringLiteral("关于"));
    const auto label = [client, &song](const QString &text, double points, int x, int y) {
        auto *created = new QLabel(text, client);
        created->setFont(song(points));
        created->setGeometry(x, y, 120, 33);
    };
    label(QStringLiteral("V 位地址"), 18, 48, 24);
    label(QStringLiteral("Modbus地址"), 18, 216, 24);
    for (int i = 0; i < 8; ++i) {
        label(QStringLiteral("V"), 21.75, 40, 64 + 48 * i);
    }
    label(QStringLiteral("通讯起始地址"), 12, 64, 440);
    label(QStringLiteral("VB"), 21.75, 32, 464);
    for (int i = 0; i < 17; ++i) {
        auto *field = new QLineEdit(i == 0 ? QStringLiteral("0.0") : QString(), client);
        field->setFont(song(15.75));
        field->setAlignment(Qt::AlignCenter);
        field->setGeometry(72 + 144 * (i % 2), 64 + 48 * (i / 2), 100, 33);
    }
    auto *button = new QPushButton(QStringLiteral("生  成"), client);
    button->setFont(song(14.25));
    button->setGeometry(232, 464, 105, 33);
    window.resize(374, 550);
    window.show();
    return application.exec();
}
