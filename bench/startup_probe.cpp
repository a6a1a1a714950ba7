// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Started by startup_bench: runs either the real program or a bare window
// with the same controls, texts and fonts, and reports the moment the window
// is first painted.
#include "windows/program.h"
#include "windows/common/song_font.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class FirstPaint final : public QObject {
  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};

// The V bit window's controls, texts and 宋体 sizes, built with nothing but
// Qt's defaults: the fonts cost the same on both sides.
int runBareWindow(QApplication &application) {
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

} // namespace

int main(int argc, char *argv[]) {
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    // "stay": keep the window open, for a benchmark that watches it map.
    const bool stay = argc > 2 && std::strcmp(argv[2], "stay") == 0;
    QApplication application(argc, argv);
    FirstPaint probe;
    if (!stay) {
        application.installEventFilter(&probe);
    }
    return bare ? runBareWindow(application) : tarnovel::runProgram(application);
}
