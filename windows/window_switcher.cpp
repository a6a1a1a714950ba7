#include "windows/window_switcher.h"

#include "windows/about_window.h"
#include "windows/area_menu.h"
#include "windows/conversion_window.h"
#include "windows/help_window.h"

#include <QMenuBar>

namespace tarnovel {

namespace {

std::size_t slot(WindowId id) {
    return static_cast<std::size_t>(id);
}

AreaKind areaOf(WindowId id) {
    switch (id) {
    case WindowId::VWord:
        return AreaKind::VWord;
    case WindowId::IBit:
        return AreaKind::IBit;
    case WindowId::QBit:
        return AreaKind::QBit;
    default:
        return AreaKind::VBit;
    }
}

} // namespace

WindowSwitcher::WindowSwitcher(MessageService &messages, SiteLinks links, std::function<void()> quit)
    : m_messages(messages), m_links(std::move(links)), m_quit(std::move(quit)) {}

WindowSwitcher::~WindowSwitcher() = default;

void WindowSwitcher::start() {
    window(WindowId::VBit)->show();
}

QWidget *WindowSwitcher::existingWindow(WindowId id) const {
    if (id == WindowId::About) {
        return m_about.get();
    }
    return m_working[slot(id)].get();
}

QWidget *WindowSwitcher::window(WindowId id) {
    if (id == WindowId::About) {
        if (!m_about) {
            m_about = std::make_unique<AboutWindow>(m_links.homePage, m_links.updatePage);
        }
        return m_about.get();
    }
    auto &working = m_working[slot(id)];
    if (!working) {
        working.reset(createWorkingWindow(id));
    }
    return working.get();
}

ConversionWindow *WindowSwitcher::conversionWindow(WindowId id) {
    return id == WindowId::Help || id == WindowId::About ? nullptr
                                                         : static_cast<ConversionWindow *>(window(id));
}

HelpWindow *WindowSwitcher::helpWindow() {
    return static_cast<HelpWindow *>(window(WindowId::Help));
}

AboutWindow *WindowSwitcher::aboutWindow() {
    return static_cast<AboutWindow *>(window(WindowId::About));
}

QMainWindow *WindowSwitcher::createWorkingWindow(WindowId id) {
    QMainWindow *created = nullptr;
    if (id == WindowId::Help) {
        auto *help = new HelpWindow();
        connect(help, &HelpWindow::closed, this, &WindowSwitcher::workingWindowClosed);
        created = help;
    } else {
        auto *area = new ConversionWindow(areaOf(id), m_messages);
        connect(area, &ConversionWindow::closed, this, &WindowSwitcher::workingWindowClosed);
        created = area;
    }
    populateAreaMenu(created->menuBar(), id, [this, id](WindowId to) { choose(id, to); });
    return created;
}

void WindowSwitcher::choose(WindowId from, WindowId to) {
    if (to == WindowId::About) {
        showAbout();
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
}

void WindowSwitcher::showAbout() {
    QWidget *about = window(WindowId::About);
    about->show();
    about->raise();
    about->activateWindow();
}

void WindowSwitcher::workingWindowClosed() {
    // Only the window on screen can be closed, and with it the program ends,
    // hidden windows and an open About window included.
    if (m_about) {
        m_about->close();
    }
    m_quit();
}

} // namespace tarnovel
