// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/window_switcher.h"

#include "windows/common/area_menu.h"
#include "windows/common/desktop_services.h"
#include "windows/common/stored_settings.h"
#include "windows/conversion/about_window.h"
#include "windows/conversion/conversion_window.h"
#include "windows/conversion/help_window.h"
#include "windows/conversion/twips.h"
#include "windows/lookup_feed.h"
#include "windows/lookup_window.h"

#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace tarnovel {

namespace {

std::size_t slot(WindowId id) {
    return static_cast<std::size_t>(id);
}

// Room between the working window and the About or look-up window beside it.
constexpr int kCompanionGap = twips::toPixels(120);

std::unique_ptr<QSettings> programSettings() {
    return std::make_unique<QSettings>(QStringLiteral("Tarnovel"), QStringLiteral("Tarnovel"));
}

// Files dropped on a window open as tables.
class TableDrops final : public QObject {
  public:
    TableDrops(QObject *parent, std::function<void(const QString &)> open)
        : QObject(parent), m_open(std::move(open)) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDropEvent *>(event);
            if (!files(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            const QStringList dropped = files(drop->mimeData());
            if (!dropped.isEmpty()) {
                drop->acceptProposedAction();
                for (const QString &path : dropped) {
                    m_open(path);
                }
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    static QStringList files(const QMimeData *data) {
        QStringList paths;
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile()) {
                paths << url.toLocalFile();
            }
        }
        return paths;
    }

    std::function<void(const QString &)> m_open;
};

} // namespace

WindowSwitcher::WindowSwitcher(MessageService &messages, AboutLinks links, std::function<void()> quit,
                               TableMakerSource tables)
    : m_messages(messages), m_links(std::move(links)), m_quit(std::move(quit)),
      m_tableSource(std::move(tables)), m_lookupFeed(new LookupFeed(this)),
      m_drops(new TableDrops(this, [this](const QString &path) { openTable(path); })) {}

WindowSwitcher::~WindowSwitcher() = default;

void WindowSwitcher::start() {
    m_current = WindowId::VBit;
    auto *first = static_cast<QMainWindow *>(window(WindowId::VBit));
    // Qt caps a window's first size at two thirds of the screen, which cut
    // off the start field and Generate on a 1366x768 laptop: ask for the
    // designed client area and the menu bar outright.
    first->resize(first->centralWidget()->sizeHint() + QSize(0, first->menuBar()->sizeHint().height()));
    first->show();
    keepOnScreen(first);
}

// Moved up or left as far as needed for the whole frame to be on screen.
void WindowSwitcher::keepOnScreen(QWidget *shown) {
    const QRect frame = shown->frameGeometry();
    const QRect screen = shown->screen()->availableGeometry();
    const int left =
        std::clamp(frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width()));
    const int top =
        std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height()));
    if (left != frame.left() || top != frame.top()) {
        shown->move(left, top);
    }
}

QWidget *WindowSwitcher::existingWindow(WindowId id) const {
    if (id == WindowId::About) {
        return m_about.get();
    }
    if (id == WindowId::Lookup) {
        return m_lookup.get();
    }
    return m_working[slot(id)].get();
}

QWidget *WindowSwitcher::window(WindowId id) {
    if (id == WindowId::About) {
        if (!m_about) {
            m_about = std::make_unique<AboutWindow>(m_links.homePage, m_links.updatePage);
            acceptTableDrops(m_about.get());
        }
        return m_about.get();
    }
    if (id == WindowId::Lookup) {
        if (!m_lookup) {
            m_lookup = std::make_unique<LookupWindow>(programSettings());
            acceptTableDrops(m_lookup.get());
            m_lookupFeed->setLookup(m_lookup.get());
        }
        return m_lookup.get();
    }
    auto &working = m_working[slot(id)];
    if (!working) {
        working.reset(createWorkingWindow(id));
    }
    return working.get();
}

ConversionWindow *WindowSwitcher::conversionWindow(WindowId id) {
    return areaOf(id) ? static_cast<ConversionWindow *>(window(id)) : nullptr;
}

HelpWindow *WindowSwitcher::helpWindow() {
    return static_cast<HelpWindow *>(window(WindowId::Help));
}

AboutWindow *WindowSwitcher::aboutWindow() {
    return static_cast<AboutWindow *>(window(WindowId::About));
}

LookupWindow *WindowSwitcher::lookupWindow() {
    return static_cast<LookupWindow *>(window(WindowId::Lookup));
}

WorkingWindow *WindowSwitcher::createWorkingWindow(WindowId id) {
    WorkingWindow *created = nullptr;
    if (const auto area = areaOf(id)) {
        created = new ConversionWindow(*area, m_messages);
    } else {
        created = new HelpWindow();
    }
    connect(created, &WorkingWindow::closed, this, &WindowSwitcher::workingWindowClosed);
    populateAreaMenu(
        created->menuBar(), id, [this, id](WindowId to) { choose(id, to); }, tableMenu(created));
    acceptTableDrops(created);
    return created;
}

void WindowSwitcher::choose(WindowId from, WindowId to) {
    if (to == WindowId::About || to == WindowId::Lookup) {
        showCompanion(to);
    } else {
        switchArea(from, to);
    }
}

void WindowSwitcher::switchArea(WindowId from, WindowId to) {
    QWidget *source = window(from);
    const QPoint position = source->pos();
    const QSize size = source->size();
    QWidget *target = window(to);
    target->move(position);
    target->resize(size);
    source->hide();
    target->show();
    target->activateWindow();
    m_current = to;
}

void WindowSwitcher::showCompanion(WindowId id) {
    QWidget *companion = window(id);
    if (!companion->isVisible()) {
        placeBeside(companion, window(m_current));
    }
    companion->show();
    companion->raise();
    companion->activateWindow();
}

// To the right of the working window, or to its left where the screen has
// no room, at the same height as far as the screen allows. Where neither
// side has room it goes to the roomier side and below the working window's
// menu bar, which it must never cover.
void WindowSwitcher::placeBeside(QWidget *companion, const QWidget *working) {
    const QRect frame = working->frameGeometry();
    const QRect screen = working->screen()->availableGeometry();
    // A window not shown yet has no frame: reckon with the working window's.
    const QSize size = companion->size() + (frame.size() - working->size());
    const int rightSide = frame.right() + 1 + kCompanionGap;
    const int leftSide = frame.left() - kCompanionGap - size.width();
    const int lowest = std::max(screen.top(), screen.bottom() + 1 - size.height());
    int top = std::clamp(frame.top(), screen.top(), lowest);
    int left = rightSide;
    if (rightSide + size.width() > screen.right() + 1) {
        left = leftSide;
        if (leftSide < screen.left()) {
            const bool rightRoomier = screen.right() - frame.right() > frame.left() - screen.left();
            left = rightRoomier ? screen.right() + 1 - size.width() : screen.left();
            top = std::max(top, menuBottom(working) + kCompanionGap);
        }
    }
    companion->move(left, top);
}

// The lowest screen row of the window's menu bar, or of its title bar.
int WindowSwitcher::menuBottom(const QWidget *working) {
    const auto *main = qobject_cast<const QMainWindow *>(working);
    if (main != nullptr && main->menuWidget() != nullptr) {
        const QWidget *menu = main->menuWidget();
        return menu->mapToGlobal(QPoint(0, menu->height())).y();
    }
    return working->geometry().top();
}

TableMenu WindowSwitcher::tableMenu(QWidget *parent) {
    return TableMenu{[this, parent](const QString &path) {
                         if (!path.isEmpty()) {
                             openTable(path);
                             return;
                         }
                         // In the folder of the table opened last.
                         const QString last = stored::recentTables(*programSettings()).value(0);
                         const QString chosen = QFileDialog::getOpenFileName(
                             parent, QStringLiteral("打开点表"),
                             last.isEmpty() ? QString() : QFileInfo(last).absolutePath(),
                             QStringLiteral("点表 (*.csv *.txt *.xlsx);;所有文件 (*)"));
                         if (!chosen.isEmpty()) {
                             openTable(chosen);
                         }
                     },
                     [] { return stored::recentTables(*programSettings()); }};
}

void WindowSwitcher::acceptTableDrops(QWidget *window) {
    window->setAcceptDrops(true);
    window->installEventFilter(m_drops);
}

TableWindow *WindowSwitcher::openTable(const QString &path) {
    if (path.isEmpty()) {
        tableMenu(window(m_current)).open(path);
        return nullptr;
    }
    TableWindow *table = readTable(path);
    if (table != nullptr) {
        showTable(table);
    }
    return table;
}

TableWindow *WindowSwitcher::readTable(const QString &path) {
    if (!m_tableMaker) {
        TableMakerLoad load = m_tableSource();
        if (!load.maker) {
            m_messages.showInfo(window(m_current), QStringLiteral("点表窗口无法加载：%1").arg(load.error));
            return nullptr;
        }
        m_tableMaker = std::move(load.maker);
    }
    TableWindow *table = m_tableMaker->make(programSettings(), m_messages);
    if (m_givenLink) {
        table->useLink(*m_givenLink);
    }
    m_tables.emplace_back(table);
    m_lookupFeed->addTable(table);
    connect(table, &TableWindow::openAsked, this, [this, table](const QString &asked) {
        if (asked.isEmpty()) {
            tableMenu(table).open(asked);
        } else {
            openTable(asked);
        }
    });
    connect(table, &TableWindow::lookUpAsked, this,
            [this, table](const QString &address, const ModbusSettings &settings) {
                lookUp(table, address, settings);
            });
    connect(table, &TableWindow::closed, this, [this, table] {
        const auto found = std::find_if(m_tables.begin(), m_tables.end(),
                                        [table](const auto &held) { return held.get() == table; });
        if (found != m_tables.end()) {
            found->release()->deleteLater();
            m_tables.erase(found);
        }
    });
    acceptTableDrops(table);
    table->open(path);
    return table;
}

void WindowSwitcher::showTable(TableWindow *table) {
    table->show();
    keepOnScreen(table);
}

void WindowSwitcher::lookUp(QWidget *beside, const QString &address, const ModbusSettings &settings) {
    LookupWindow *lookup = lookupWindow();
    if (!address.isEmpty()) { // none: the look-up as the user left it
        lookup->usePlc(settings);
        lookup->addressField()->setText(address);
    }
    if (!lookup->isVisible()) {
        placeBeside(lookup, beside);
    }
    lookup->show();
    lookup->raise();
    lookup->activateWindow();
}

void WindowSwitcher::workingWindowClosed() {
    // Only the window on screen can be closed, and with it the program ends,
    // hidden windows and an open About window included.
    if (m_about) {
        m_about->close();
    }
    if (m_lookup) {
        m_lookup->close();
    }
    for (const auto &table : m_tables) {
        table->hide();
    }
    m_quit();
}

} // namespace tarnovel
