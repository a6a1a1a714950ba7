// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "plc_link/link_settings.h"
#include "windows/common/about_links.h"
#include "windows/common/area_menu.h"
#include "windows/common/window_id.h"
#include "windows/table_window.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tarnovel {

class AboutWindow;
class ConversionWindow;
class HelpWindow;
class LookupFeed;
class LookupWindow;
class MessageService;
class WorkingWindow;

// Owns every window, creates each on first use, and moves the user between
// them in place: the chosen window takes the geometry of the one it replaces.
class WindowSwitcher final : public QObject {
    Q_OBJECT
  public:
    // `quit` ends the program when the working window is closed; `tables`
    // gives the 点表 windows' maker when the first table opens.
    WindowSwitcher(MessageService &messages, AboutLinks links, std::function<void()> quit,
                   TableMakerSource tables = linkedTableMaker);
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

    // A table in a window of its own; an empty path asks for the file. None
    // when the table windows cannot be had, which the user is told.
    TableWindow *openTable(const QString &path);
    // The same, read but not yet shown: the tables named on the command line
    // are read while the first window is built.
    TableWindow *readTable(const QString &path);
    void showTable(TableWindow *table);
    // A connection named on the command line: the tables read over it in
    // this run, and the saved settings stay as they are.
    void useLink(const plc::LinkSettings &link) { m_givenLink = link; }
    const std::vector<std::unique_ptr<TableWindow>> &tableWindows() const { return m_tables; }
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
    void acceptTableDrops(QWidget *window);
    void lookUp(QWidget *beside, const QString &address, const ModbusSettings &settings);
    TableMenu tableMenu(QWidget *parent);

    MessageService &m_messages;
    AboutLinks m_links;
    std::function<void()> m_quit;
    std::array<std::unique_ptr<WorkingWindow>, kWorkingWindowCount> m_working; // indexed by WindowId
    std::unique_ptr<AboutWindow> m_about;
    // A saved table's warning and error cells hold the same English texts as
    // one written by tarnovel-cli. Declared before the tables: a save still
    // running when the program quits uses it until its window has joined it.
    TableMakerSource m_tableSource;
    std::unique_ptr<TableMaker> m_tableMaker; // from m_tableSource, once a table opens
    std::unique_ptr<LookupWindow> m_lookup;
    std::vector<std::unique_ptr<TableWindow>> m_tables;
    LookupFeed *m_lookupFeed = nullptr;
    QObject *m_drops = nullptr;
    WindowId m_current = WindowId::VBit; // the working window on screen
    std::optional<plc::LinkSettings> m_givenLink;
};

} // namespace tarnovel
