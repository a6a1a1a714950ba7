// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/window_switcher.h"

#include "windows/about_window.h"
#include "windows/area_menu.h"
#include "windows/conversion_window.h"
#include "windows/help_window.h"
#include "windows/twips.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>

#include <algorithm>

namespace tarnovel {

namespace {

std::size_t slot(WindowId id) {
    return static_cast<std::size_t>(id);
}

// Room between the working window and the About window beside it.
constexpr int kAboutGap = twips::toPixels(120);

} // namespace

WindowSwitcher::WindowSwitcher(MessageService &messages, SiteLinks links, std::function<void()> quit)
    : m_messages(messages), m_links(std::move(links)), m_quit(std::move(quit)) {}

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

WorkingWindow *WindowSwitcher::createWorkingWindow(WindowId id) {
    WorkingWindow *created = nullptr;
    if (const auto area = areaOf(id)) {
        created = new ConversionWindow(*area, m_messages);
    } else {
        created = new HelpWindow();
    }
    connect(created, &WorkingWindow::closed, this, &WindowSwitcher::workingWindowClosed);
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
    m_current = to;
}

void WindowSwitcher::showAbout() {
    QWidget *about = window(WindowId::About);
    if (!about->isVisible()) {
        placeAboutBeside(window(m_current));
    }
    about->show();
    about->raise();
    about->activateWindow();
}

// To the right of the working window, or to its left where the screen has
// no room, at the same height as far as the screen allows.
void WindowSwitcher::placeAboutBeside(const QWidget *working) {
    const QRect frame = working->frameGeometry();
    const QRect screen = working->screen()->availableGeometry();
    const QSize size = m_about->frameGeometry().size();
    int left = frame.right() + 1 + kAboutGap;
    if (left + size.width() > screen.right() + 1) {
        left = std::max(screen.left(), frame.left() - kAboutGap - size.width());
    }
    const int top =
        std::clamp(frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    m_about->move(left, top);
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
