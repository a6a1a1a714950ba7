#pragma once

#include "windows/window_id.h"

#include <QObject>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

class QMainWindow;
class QWidget;

namespace tarnovel {

class AboutWindow;
class ConversionWindow;
class HelpWindow;
class MessageService;

struct SiteLinks {
    QUrl homePage;
    QUrl updatePage;
};

// Owns every window, creates each on first use, and moves the user between
// them in place: the chosen window takes the geometry of the one it replaces.
class WindowSwitcher final : public QObject {
    Q_OBJECT
  public:
    // `quit` ends the program when the working window is closed.
    WindowSwitcher(MessageService &messages, SiteLinks links, std::function<void()> quit);
    ~WindowSwitcher() override;

    // Shows 位地址区 V at its designed size.
    void start();

    // The window for an id, created on first use; null for an id never asked.
    QWidget *window(WindowId id);
    QWidget *existingWindow(WindowId id) const;
    ConversionWindow *conversionWindow(WindowId id);
    HelpWindow *helpWindow();
    AboutWindow *aboutWindow();

    void switchArea(WindowId from, WindowId to);
    void showAbout();

  private:
    QMainWindow *createWorkingWindow(WindowId id);
    void choose(WindowId from, WindowId to);
    void workingWindowClosed();

    MessageService &m_messages;
    SiteLinks m_links;
    std::function<void()> m_quit;
    std::array<std::unique_ptr<QMainWindow>, 5> m_working; // indexed by WindowId up to Help
    std::unique_ptr<AboutWindow> m_about;
};

} // namespace tarnovel
