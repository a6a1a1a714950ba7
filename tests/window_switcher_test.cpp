#include "tests/recording_messages.h"
#include "windows/about_window.h"
#include "windows/conversion_window.h"
#include "windows/help_window.h"
#include "windows/song_font.h"
#include "windows/window_switcher.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using tarnovel::WindowId;
using tarnovel::WindowSwitcher;

namespace {

const QUrl kHome(QStringLiteral("https://www.example.org/"));
const QUrl kUpdate(QStringLiteral("https://www.example.org/thread-8318-1-1.html"));

// Records the URLs the About window asks the desktop to open.
class UrlRecorder final : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public Q_SLOTS:
    void openUrl(const QUrl &url) { opened.append(url); }
};

QAction *menuItem(QWidget *window, const QString &name) {
    return window->findChild<QAction *>(name, Qt::FindChildrenRecursively);
}

QStringList menuCaptions(QWidget *window) {
    QStringList captions;
    const auto *bar = static_cast<QMainWindow *>(window)->menuBar();
    for (QAction *top : bar->actions()) {
        captions << top->text();
        if (top->menu() != nullptr) {
            for (QAction *item : top->menu()->actions()) {
                captions << QStringLiteral("  ") + item->text();
            }
        }
    }
    return captions;
}

struct Fixture {
    RecordingMessages messages;
    int quits = 0;
    WindowSwitcher switcher{messages, {kHome, kUpdate}, [this] { ++quits; }};
};

} // namespace

class WindowSwitcherTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase() { tarnovel::installSongFontSubstitutions(); }
    void startsAtVBitAlone();
    void switchingTransfersGeometryAndHides();
    void contentsSurviveARoundTrip();
    void menusListTheOtherAreas_data();
    void menusListTheOtherAreas();
    void helpReshowsItselfInPlace();
    void aboutOpensOnceBesideTheWorkingWindow();
    void closingTheWorkingWindowQuits();
    void closingAboutDoesNotQuit();
    void aboutLinksOpenOnceEach();
    void textsFitTheirRectangles();
};

void WindowSwitcherTest::startsAtVBitAlone() {
    Fixture f;
    f.switcher.start();
    QVERIFY(f.switcher.existingWindow(WindowId::VBit)->isVisible());
    for (WindowId id : {WindowId::VWord, WindowId::IBit, WindowId::QBit, WindowId::Help, WindowId::About}) {
        QCOMPARE(f.switcher.existingWindow(id), nullptr);
    }
}

void WindowSwitcherTest::switchingTransfersGeometryAndHides() {
    Fixture f;
    f.switcher.start();
    QWidget *vBits = f.switcher.window(WindowId::VBit);
    vBits->move(140, 90);
    vBits->resize(431, 577);
    menuItem(vBits, QStringLiteral("I位地址"))->trigger();

    QWidget *iBits = f.switcher.existingWindow(WindowId::IBit);
    QVERIFY(iBits != nullptr);
    QVERIFY(iBits->isVisible());
    QVERIFY(!vBits->isVisible());
    QCOMPARE(iBits->pos(), QPoint(140, 90));
    QCOMPARE(iBits->size(), QSize(431, 577));

    menuItem(iBits, QStringLiteral("帮助"))->trigger();
    QWidget *help = f.switcher.existingWindow(WindowId::Help);
    QCOMPARE(help->geometry(), iBits->geometry());
    QVERIFY(!iBits->isVisible());
}

void WindowSwitcherTest::contentsSurviveARoundTrip() {
    Fixture f;
    f.switcher.start();
    f.switcher.switchArea(WindowId::VBit, WindowId::QBit);
    auto *qBits = f.switcher.conversionWindow(WindowId::QBit);
    qBits->inputField()->setText(QStringLiteral("1.5"));
    QTest::mouseClick(qBits->generateButton(), Qt::LeftButton);
    QCOMPARE(qBits->modbusCell(4)->text(), QStringLiteral("00017"));

    menuItem(qBits, QStringLiteral("V字地址"))->trigger();
    menuItem(f.switcher.window(WindowId::VWord), QStringLiteral("Q位地址"))->trigger();
    QCOMPARE(f.switcher.window(WindowId::QBit), qBits);
    QVERIFY(qBits->isVisible());
    QCOMPARE(qBits->inputField()->text(), QStringLiteral("1.5"));
    QCOMPARE(qBits->plcCell(4)->text(), QStringLiteral("2.0"));
    QCOMPARE(qBits->modbusCell(4)->text(), QStringLiteral("00017"));
}

void WindowSwitcherTest::menusListTheOtherAreas_data() {
    QTest::addColumn<WindowId>("id");
    QTest::addColumn<QStringList>("captions");
    const auto captions = [](QStringList areas) {
        QStringList all{QStringLiteral("地址区选择")};
        for (const QString &area : areas) {
            all << QStringLiteral("  ") + area;
        }
        return all << QStringLiteral("计算说明") << QStringLiteral("关于");
    };
    QTest::newRow("VBit") << WindowId::VBit << captions({"V字地址", "I位地址", "Q位地址"});
    QTest::newRow("VWord") << WindowId::VWord << captions({"V位地址", "I位地址", "Q位地址"});
    QTest::newRow("IBit") << WindowId::IBit << captions({"V位地址", "V字地址", "Q位地址"});
    QTest::newRow("QBit") << WindowId::QBit << captions({"V位地址", "V字地址", "I位地址"});
    QTest::newRow("Help") << WindowId::Help << captions({"V位地址", "V字地址", "I位地址", "Q位地址"});
}

void WindowSwitcherTest::menusListTheOtherAreas() {
    QFETCH(WindowId, id);
    QFETCH(QStringList, captions);
    Fixture f;
    QCOMPARE(menuCaptions(f.switcher.window(id)), captions);
}

void WindowSwitcherTest::helpReshowsItselfInPlace() {
    Fixture f;
    f.switcher.start();
    f.switcher.switchArea(WindowId::VBit, WindowId::Help);
    QWidget *help = f.switcher.window(WindowId::Help);
    help->move(60, 70);
    help->resize(400, 500);
    menuItem(help, QStringLiteral("帮助"))->trigger();
    QVERIFY(help->isVisible());
    QCOMPARE(help->pos(), QPoint(60, 70));
    QCOMPARE(help->size(), QSize(400, 500));
}

void WindowSwitcherTest::aboutOpensOnceBesideTheWorkingWindow() {
    Fixture f;
    f.switcher.start();
    QWidget *vBits = f.switcher.window(WindowId::VBit);
    menuItem(vBits, QStringLiteral("关于"))->trigger();
    QWidget *about = f.switcher.existingWindow(WindowId::About);
    QVERIFY(about != nullptr && about->isVisible());
    QVERIFY(vBits->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("关于软件"));
    QCOMPARE(about->parentWidget(), nullptr);

    f.switcher.switchArea(WindowId::VBit, WindowId::IBit);
    menuItem(f.switcher.window(WindowId::IBit), QStringLiteral("关于"))->trigger();
    QCOMPARE(f.switcher.existingWindow(WindowId::About), about);
    QCOMPARE(QApplication::topLevelWidgets().count(about), 1);
}

void WindowSwitcherTest::closingTheWorkingWindowQuits() {
    Fixture f;
    f.switcher.start();
    f.switcher.switchArea(WindowId::VBit, WindowId::VWord);
    f.switcher.showAbout();
    QVERIFY(f.switcher.window(WindowId::VWord)->close());
    QCOMPARE(f.quits, 1);
    QVERIFY(!f.switcher.window(WindowId::About)->isVisible());
}

void WindowSwitcherTest::closingAboutDoesNotQuit() {
    Fixture f;
    f.switcher.start();
    f.switcher.showAbout();
    QVERIFY(f.switcher.window(WindowId::About)->close());
    QCOMPARE(f.quits, 0);
    QVERIFY(f.switcher.window(WindowId::VBit)->isVisible());
}

void WindowSwitcherTest::aboutLinksOpenOnceEach() {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "openUrl");
    Fixture f;
    f.switcher.showAbout();
    auto *about = f.switcher.aboutWindow();
    QTest::mouseClick(about->homePageLink(), Qt::LeftButton);
    QCOMPARE(recorder.opened, QList<QUrl>{kHome});
    QTest::mouseClick(about->updateButton(), Qt::LeftButton);
    QCOMPARE(recorder.opened, (QList<QUrl>{kHome, kUpdate}));
    QVERIFY(about->isVisible());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void WindowSwitcherTest::textsFitTheirRectangles() {
    Fixture f;
    for (WindowId id :
         {WindowId::VBit, WindowId::VWord, WindowId::IBit, WindowId::QBit, WindowId::Help, WindowId::About}) {
        for (const QLabel *label : f.switcher.window(id)->findChildren<QLabel *>()) {
            const QFontMetrics metrics(label->font());
            const QString where = label->text() + QStringLiteral(" in window ") + QString::number(int(id));
            QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(where));
            QVERIFY2(metrics.boundingRect(label->text()).height() <= label->height() + 2, qPrintable(where));
        }
    }
}

QTEST_MAIN(WindowSwitcherTest)
#include "window_switcher_test.moc"
