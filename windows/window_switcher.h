// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/about_links.h"
#include "windows/window_id.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace tarnovel {

class AboutWindow;
class ConversionWindow;
class HelpWindow;
class LookupWindow;
class MessageService;
class WorkingWindow;

// Owns every window, creates each on first use, and moves the user between
// them in place: the chosen window takes the geometry of the one it replaces.
class WindowSwitcher final : public QObject {
    Q_OBJECT
  public:
    // `quit` ends the program when the working window is closed.
    WindowSwitcher(MessageService &messages, AboutLinks links, std::function<void()> quit);
    ~WindowSwitcher() override;

    // Shows V位地址区 at its designed size.
    void start();

    // The window for an id, created on first use; null for an id never asked.
    QWidget *window(WindowId id);
    QWidget *existingWindow(WindowId id) const;
    ConversionWindow *conversionWindow(WindowId id);
    HelpWindow *helpWindow();
    AboutWindow *aboutWindow();
    LookupWindow *lookupWindow();

    void switchArea(WindowId from, WindowId to);
    // About or the look-up, beside the working window.
    void showCompanion(WindowId id);

  private:
    WorkingWindow *createWorkingWindow(WindowId id);
    void choose(WindowId from, WindowId to);
    void placeBeside(QWidget *companion, const QWidget *working);
    static int menuBottom(const QWidget *working);
    static void keepOnScreen(QWidget *shown);
    void workingWindowClosed();

    MessageService &m_messages;
    AboutLinks m_links;
    std::function<void()> m_quit;
    std::array<std::unique_ptr<WorkingWindow>, kWorkingWindowCount> m_working; // indexed by WindowId
    std::unique_ptr<AboutWindow> m_about;
    std::unique_ptr<LookupWindow> m_lookup;
    WindowId m_current = WindowId::VBit; // the working window on screen
};

} // namespace tarnovel
