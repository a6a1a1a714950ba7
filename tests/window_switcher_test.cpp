// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/recording_messages.h"
#include "tests/url_recorder.h"
#include "windows/conversion/about_window.h"
#include "windows/conversion/conversion_window.h"
#include "windows/conversion/help_window.h"
#include "windows/common/song_font.h"
#include "windows/window_switcher.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

using tarnovel::WindowId;
using tarnovel::WindowSwitcher;

namespace {

// Fixture hands both addresses to the switcher, and the link tests compare what was opened with
// them. They differ so that a test can tell which control opened which, and both are https because
// the tests install their handler for that scheme.
const QUrl kHome(QStringLiteral("https://www.example.org/"));
const QUrl kUpdate(QStringLiteral("https://www.example.org/thread-8318-1-1.html"));

// Looks the action up by object name, not by caption, at any depth below the window. It returns
// null when nothing matches, and the tests call trigger() on the result directly, so a renamed
// action crashes the test instead of failing a check.
QAction *menuItem(QWidget *window, const QString &name) {
    return window->findChild<QAction *>(name, Qt::FindChildrenRecursively);
}

// Flattens the menu bar into one list in display order, with the entries of a drop-down menu
// indented by two spaces under their heading. It goes one level deep. The cast is unchecked, so
// the window must be a QMainWindow.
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

// Each test makes its own Fixture and so starts with no windows. The member order matters:
// messages and quits are set up before the switcher that uses them and destroyed after it. The
// callback captures this, so a Fixture must stay where it was built.
struct Fixture {
    RecordingMessages messages;
    int quits = 0;
    WindowSwitcher switcher{messages, {kHome, kUpdate}, [this] { ++quits; }};
};

} // namespace

// Drives the real windows through WindowSwitcher, either by triggering their menu actions or by
// calling the switcher directly, then inspects the widgets. In these tests existingWindow reports
// null for a window not yet made, while window makes it on demand, so the choice between them is
// part of what a test checks.
class WindowSwitcherTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Qt Test calls this once before the first test. The substitutions must be in place before any
    // window is built, since the layout test measures text in the labels' fonts.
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
    void aboutOpensWhereTheScreenHasRoom();
    void aboutLinksOpenOnceEach();
    void linkLabelOpensFromTheKeyboard();
    void bannerNameIsNotReadAsADigit();
    void layoutHoldsTogether();
    void labelsDrawFromTheirTopLeft_data();
    void labelsDrawFromTheirTopLeft();
};

void WindowSwitcherTest::startsAtVBitAlone() {
    Fixture f;
    f.switcher.start();
    QVERIFY(f.switcher.existingWindow(WindowId::VBit)->isVisible());
    // Asking through window would create the very windows whose absence is being checked.
    for (WindowId id : {WindowId::VWord, WindowId::IBit, WindowId::QBit, WindowId::Help, WindowId::About}) {
        QCOMPARE(f.switcher.existingWindow(id), nullptr);
    }
}

void WindowSwitcherTest::switchingTransfersGeometryAndHides() {
    Fixture f;
    f.switcher.start();
    QWidget *vBits = f.switcher.window(WindowId::VBit);
    // The position and size are arbitrary values, set on the first window so that the next one can
    // only match them by having taken them over.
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
    // The row shows 2.0, as checked further down. Byte 2, bit 0 is bit 2 * 8 + 0 = 16 counted from
    // zero, and the expected address is one higher, 17.
    QCOMPARE(qBits->modbusCell(4)->text(), QStringLiteral("00017"));

    menuItem(qBits, QStringLiteral("V字地址"))->trigger();
    menuItem(f.switcher.window(WindowId::VWord), QStringLiteral("Q位地址"))->trigger();
    // Equal pointers show that the Q window was hidden and shown again, not rebuilt. The text
    // checks below then show that neither the input nor the generated cells were cleared on the
    // way.
    QCOMPARE(f.switcher.window(WindowId::QBit), qBits);
    QVERIFY(qBits->isVisible());
    QCOMPARE(qBits->inputField()->text(), QStringLiteral("1.5"));
    QCOMPARE(qBits->plcCell(4)->text(), QStringLiteral("2.0"));
    QCOMPARE(qBits->modbusCell(4)->text(), QStringLiteral("00017"));
}

void WindowSwitcherTest::menusListTheOtherAreas_data() {
    QTest::addColumn<WindowId>("id");
    QTest::addColumn<QStringList>("captions");
    // Builds the list in the form menuCaptions returns, two-space indents included, so the two can
    // be compared whole. Only the area entries vary by window; their order counts too.
    const auto captions = [](QStringList areas) {
        QStringList all{QStringLiteral("地址区选择")};
        for (const QString &area : areas) {
            all << QStringLiteral("  ") + area;
        }
        // The designed menus, then the look-up and the tag tables after them.
        return all << QStringLiteral("计算说明") << QStringLiteral("关于") << QStringLiteral("地址查询")
                   << QStringLiteral("点表") << QStringLiteral("  打开点表…");
    };
    QTest::newRow("VBit") << WindowId::VBit << captions({"V字地址", "I位地址", "Q位地址"});
    QTest::newRow("VWord") << WindowId::VWord << captions({"V位地址", "I位地址", "Q位地址"});
    QTest::newRow("IBit") << WindowId::IBit << captions({"V位地址", "V字地址", "Q位地址"});
    QTest::newRow("QBit") << WindowId::QBit << captions({"V位地址", "V字地址", "I位地址"});
    // An area window leaves out its own area, while Help is not an area and lists all four.
    QTest::newRow("Help") << WindowId::Help << captions({"V位地址", "V字地址", "I位地址", "Q位地址"});
}

void WindowSwitcherTest::menusListTheOtherAreas() {
    QFETCH(WindowId, id);
    QFETCH(QStringList, captions);
    Fixture f;
    // No start() is needed here, because window builds the one asked for.
    QCOMPARE(menuCaptions(f.switcher.window(id)), captions);
}

void WindowSwitcherTest::helpReshowsItselfInPlace() {
    Fixture f;
    f.switcher.start();
    f.switcher.switchArea(WindowId::VBit, WindowId::Help);
    QWidget *help = f.switcher.window(WindowId::Help);
    // Help is moved away from the geometry it took from the V window, so a second transfer from
    // there would show up as a change.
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
    // Without a parent the About window is a top-level window of its own, so it does not vanish
    // when the working window is hidden by a switch.
    QCOMPARE(about->parentWidget(), nullptr);

    f.switcher.switchArea(WindowId::VBit, WindowId::IBit);
    menuItem(f.switcher.window(WindowId::IBit), QStringLiteral("关于"))->trigger();
    // Asking again from another area must bring back the same object, not a second About window.
    QCOMPARE(f.switcher.existingWindow(WindowId::About), about);
    QCOMPARE(QApplication::topLevelWidgets().count(about), 1);
}

void WindowSwitcherTest::aboutOpensWhereTheScreenHasRoom() {
    Fixture f;
    f.switcher.start();
    QWidget *vBits = f.switcher.window(WindowId::VBit);
    QWidget *about = f.switcher.aboutWindow();
    const QRect screen = vBits->screen()->availableGeometry();
    // For example, frames 431 and 600 wide need 1031 pixels, so a screen 1000 wide takes this
    // branch, where only staying on the screen is required.
    if (screen.width() < vBits->frameGeometry().width() + about->frameGeometry().width()) {
        // Too small a screen for side by side: the About window stays on it.
        f.switcher.showCompanion(WindowId::About);
        QVERIFY(screen.contains(about->frameGeometry()));
        return;
    }
    // With the working window in the top left corner, all the spare width lies to its right, so
    // that is where About must open, with the tops level.
    vBits->move(screen.topLeft());
    f.switcher.showCompanion(WindowId::About);
    // QRect's right() is the last column inside the rectangle, so a strict comparison means the
    // two frames share no column.
    QVERIFY(about->frameGeometry().left() > vBits->frameGeometry().right());
    QCOMPARE(about->frameGeometry().top(), vBits->frameGeometry().top());
    QVERIFY(screen.contains(about->frameGeometry()));

    // Closed first so that the next showCompanion has to open and place it afresh, this time
    // beside Help.
    about->close();
    f.switcher.switchArea(WindowId::VBit, WindowId::Help);
    QWidget *help = f.switcher.window(WindowId::Help);
    // This puts Help against the right edge: with a last screen column of 1919 and a frame 400
    // wide, it starts at 1519 and ends at 1918. No room is left on that side, so About must go to
    // the left.
    help->move(screen.right() - help->frameGeometry().width(), screen.top() + 10);
    f.switcher.showCompanion(WindowId::About);
    QVERIFY(about->frameGeometry().right() < help->frameGeometry().left());
    QVERIFY(screen.contains(about->frameGeometry()));
}

void WindowSwitcherTest::closingTheWorkingWindowQuits() {
    Fixture f;
    f.switcher.start();
    f.switcher.switchArea(WindowId::VBit, WindowId::VWord);
    // About is open while the working window closes, to show that it is taken down too and does
    // not cause a second quit.
    f.switcher.showCompanion(WindowId::About);
    QVERIFY(f.switcher.window(WindowId::VWord)->close());
    QCOMPARE(f.quits, 1);
    QVERIFY(!f.switcher.window(WindowId::About)->isVisible());
}

void WindowSwitcherTest::closingAboutDoesNotQuit() {
    Fixture f;
    f.switcher.start();
    f.switcher.showCompanion(WindowId::About);
    QVERIFY(f.switcher.window(WindowId::About)->close());
    // The counterpart of the test above: About is only a companion, so closing it must leave the
    // working window up and the callback uncalled.
    QCOMPARE(f.quits, 0);
    QVERIFY(f.switcher.window(WindowId::VBit)->isVisible());
}

void WindowSwitcherTest::aboutLinksOpenOnceEach() {
    UrlRecorder recorder;
    // Qt calls the handler by its name at run time, so openUrl must remain a slot with that exact
    // spelling.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "openUrl");
    Fixture f;
    f.switcher.showCompanion(WindowId::About);
    auto *about = f.switcher.aboutWindow();
    QTest::mouseClick(about->homePageLink(), Qt::LeftButton);
    // The recorder keeps every address in order, so comparing the whole list catches a click that
    // opens its page twice as well as one that opens none.
    QCOMPARE(recorder.opened, QList<QUrl>{kHome});
    QTest::mouseClick(about->updateButton(), Qt::LeftButton);
    // The extra parentheses keep the comma inside the braces from being read as a separator
    // between the macro's arguments.
    QCOMPARE(recorder.opened, (QList<QUrl>{kHome, kUpdate}));
    QVERIFY(about->isVisible());
    // The handler applies to the whole application, so it is removed while the recorder it points
    // to still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// Every control lies inside its window's designed client area, no two
// overlap, and every label's text fits its rectangle. A label is judged by
// the text it draws, since some designed rectangles run into a cell.
void WindowSwitcherTest::linkLabelOpensFromTheKeyboard() {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "openUrl");
    Fixture f;
    f.switcher.showCompanion(WindowId::About);
    auto *link = f.switcher.aboutWindow()->homePageLink();
    // StrongFocus means the label takes focus by Tab as well as by click, which makes it reachable
    // without a mouse.
    QCOMPARE(link->focusPolicy(), Qt::StrongFocus);
    QTest::keyClick(link, Qt::Key_Return);
    QTest::keyClick(link, Qt::Key_Space);
    // One entry for each key: Return and Space must each open the home page once.
    QCOMPARE(recorder.opened, (QList<QUrl>{kHome, kHome}));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// The banner's face draws l and 1 differently, where the Song face did not.
void WindowSwitcherTest::bannerNameIsNotReadAsADigit() {
    const QFont font = tarnovel::bannerNameFont();
    // Draws one character centred on a white 40 by 40 image. Everything but the character is the
    // same for both calls, so any difference in pixels comes from the shapes themselves.
    const auto glyph = [&font](QChar c) {
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(image.rect(), Qt::AlignCenter, QString(c));
        return image;
    };
    QVERIFY(glyph(QLatin1Char('l')) != glyph(QLatin1Char('1')));
    // QFontInfo reports the font really in use, not the one requested, so these two checks fail
    // where a missing font has been replaced by another.
    QVERIFY(!QFontInfo(font).family().contains(QStringLiteral("UMing")));
    QVERIFY(QFontInfo(font).family().contains(QStringLiteral("DejaVu")));
}

void WindowSwitcherTest::layoutHoldsTogether() {
    Fixture f;
    for (WindowId id :
         {WindowId::VBit, WindowId::VWord, WindowId::IBit, WindowId::QBit, WindowId::Help, WindowId::About}) {
        QWidget *window = f.switcher.window(id);
        auto *main = qobject_cast<QMainWindow *>(window);
        // A main window's controls sit on its central widget, below the menu bar. A window that is
        // not a QMainWindow holds them directly, so the window itself is searched.
        QWidget *client = main != nullptr ? main->centralWidget() : window;
        // For a main window the area is the central widget's size hint, not its current size,
        // which has not been settled by showing the window.
        const QRect area(QPoint(0, 0), main != nullptr ? client->sizeHint() : window->size());
        QList<QPair<QString, QRect>> occupied;
        for (QWidget *child : client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            QRect rect = child->geometry();
            QString name = child->objectName();
            if (const auto *label = qobject_cast<QLabel *>(child)) {
                const QFontMetrics metrics(label->font());
                const QString where =
                    label->text() + QStringLiteral(" in window ") + QString::number(int(id));
                QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->width(), qPrintable(where));
                // Height is allowed two pixels of excess, while width is allowed none.
                QVERIFY2(metrics.boundingRect(label->text()).height() <= label->height() + 2,
                         qPrintable(where));
                name = label->text();
                // Narrows the label to where its text is drawn: in a left-aligned label 100 wide,
                // text 40 wide occupies only the first 40. The result is moved by the label's
                // position so that it shares coordinates with its siblings.
                rect = QStyle::alignedRect(Qt::LeftToRight, label->alignment(),
                                           QSize(metrics.horizontalAdvance(label->text()), metrics.height()),
                                           label->contentsRect().translated(label->pos()));
            }
            // Skips widgets without a name, labels without text and hidden controls. isVisibleTo
            // asks whether the child would show if the window did, so it works although the window
            // is not on screen.
            if (name.isEmpty() || !child->isVisibleTo(window)) {
                continue;
            }
            // Containment uses the full geometry even for a label; the narrowed rectangle serves
            // only the overlap check.
            QVERIFY2(area.contains(child->geometry()),
                     qPrintable(name + QStringLiteral(" leaves window ") + QString::number(int(id))));
            // Each control is compared with those before it, which covers every pair once.
            // Touching is allowed: columns 0 to 9 and 10 to 19 do not intersect.
            for (const auto &[otherName, other] : occupied) {
                QVERIFY2(!rect.intersects(other),
                         qPrintable(name + QStringLiteral(" overlaps ") + otherName));
            }
            occupied.append({name, rect});
        }
        // Without a minimum, a window whose controls were not found would pass with nothing
        // checked.
        QVERIFY(occupied.size() >= 8);
    }
}

void WindowSwitcherTest::labelsDrawFromTheirTopLeft_data() {
    QTest::addColumn<WindowId>("id");
    QTest::newRow("V位地址区") << WindowId::VBit;
    QTest::newRow("V字地址区") << WindowId::VWord;
    QTest::newRow("I位地址区") << WindowId::IBit;
    QTest::newRow("Q位地址区") << WindowId::QBit;
    QTest::newRow("计算说明") << WindowId::Help;
    QTest::newRow("关于软件") << WindowId::About;
}

// As the designed layout assumes: a "VW" prefix then stands level with its row.
void WindowSwitcherTest::labelsDrawFromTheirTopLeft() {
    QFETCH(WindowId, id);
    Fixture f;
    // Unlike the layout test, this searches at every depth, so labels nested in other widgets are
    // held to the rule as well.
    const auto labels = f.switcher.window(id)->findChildren<QLabel *>();
    QVERIFY(labels.size() >= 8);
    for (const QLabel *label : labels) {
        // The match is exact. A new QLabel is centred vertically by default, so a label added
        // without setting its alignment fails here, and the message gives its text.
        QVERIFY2(label->alignment() == (Qt::AlignLeft | Qt::AlignTop), qPrintable(label->text()));
    }
}

QTEST_MAIN(WindowSwitcherTest)
#include "window_switcher_test.moc"
