// Started by startup_bench: runs either the real program or a bare window
// with as many controls, and reports the moment the window is first painted.
#include "windows/program.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

class FirstPaint final : public QObject {
  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            std::fputs("painted\n", stdout);
            std::fflush(stdout);
            _exit(0);
        }
        return false;
    }
};

// The same number and kinds of controls as the V bit window, with Qt's defaults.
int runBareWindow(QApplication &application) {
    QMainWindow window;
    auto *client = new QWidget(&window);
    window.setCentralWidget(client);
    QMenu *menu = window.menuBar()->addMenu(QStringLiteral("Menu"));
    for (int i = 0; i < 3; ++i) {
        menu->addAction(QStringLiteral("Item"));
    }
    window.menuBar()->addAction(QStringLiteral("Help"));
    window.menuBar()->addAction(QStringLiteral("About"));
    for (int i = 0; i < 12; ++i) {
        (new QLabel(QStringLiteral("Label"), client))->setGeometry(10, 10 + 30 * i, 60, 25);
    }
    for (int i = 0; i < 17; ++i) {
        (new QLineEdit(QStringLiteral("0"), client))
            ->setGeometry(80 + 120 * (i % 2), 10 + 30 * (i / 2), 100, 25);
    }
    (new QPushButton(QStringLiteral("Button"), client))->setGeometry(200, 300, 100, 30);
    window.resize(374, 550);
    window.show();
    return application.exec();
}

} // namespace

int main(int argc, char *argv[]) {
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    QApplication application(argc, argv);
    FirstPaint probe;
    application.installEventFilter(&probe);
    return bare ? runBareWindow(application) : tarnovel::runProgram(application);
}
