// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "windows/common/job_thread.h"
#include "windows/table/connection_dialog.h"
#include "windows/table/table_saving.h"
#include "windows/table/tag_table_model.h"
#include "windows/table/trend_window.h"
#include "windows/table_window.h"

#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSettings;
class QSpinBox;
class QTableView;

namespace tarnovel {

class FamilyFields;

class ColumnLayout;
class LiveController;
class SimController;
class MessageService;
struct LoadedTable;

// What 另存为 writes.
enum class SaveFormat {
    Xlsx,   // a workbook: the table's cells with their kinds, the results as text
    Csv,    // the bytes tarnovel-cli --csv writes
    CsvBom, // the same with a UTF-8 BOM in front, for Excel (--bom)
};

// 点表: a tag table from a file with its Modbus addresses, one window a
// table. Reading, converting, filtering, sorting and saving run on another
// thread; the window shows their progress and can stop them.
class TagTableWindow final : public TableWindow {
    Q_OBJECT
  public:
    // `saveWording` words the saved file's warning and error cells.
    TagTableWindow(std::unique_ptr<QSettings> settings, MessageService &messages,
                   const tag_table::ResultWording &saveWording);
    ~TagTableWindow() override;

    void open(const QString &path, const QString &sheet = {}) override;
    // Writes the converted table to `path`, asking first where it is the
    // table opened or, for CSV, where Excel would change its references.
    void saveAs(const QString &path, SaveFormat format = SaveFormat::Csv);
    // Ctrl+C: the selected rows, with the headings, as tab-separated text.
    void copySelection();
    bool busy() const { return m_job.running(); }
    // Nothing running and nothing waiting to run.
    bool idle() const {
        return !busy() && !m_refreshTimer.isActive() && !m_reconvertPending && !m_reorderPending;
    }

    QString path() const { return m_path; }
    TagTableModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    QComboBox *addressColumnBox() const { return m_addressColumn; }
    QComboBox *typeColumnBox() const { return m_typeColumn; }
    // A workbook's sheets; shown when it has more than one.
    QComboBox *sheetBox() const { return m_sheetBox; }
    QLineEdit *startField() const { return m_start; }
    QComboBox *familyBox() const { return m_family; }
    QLineEdit *filterField() const { return m_filter; }
    QCheckBox *errorsOnlyBox() const { return m_errorsOnly; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *cancelButton() const { return m_cancel; }
    QMenu *tableMenu() const { return m_menu; }
    QLabel *liveStatusLabel() const { return m_liveStatus; }
    QSpinBox *intervalBox() const { return m_interval; }

    // 读取 (F5): every converted row once. 监视 (F6): every row, round after
    // round at the interval, until stopped. Both on another thread, over the
    // connection in the settings; neither starts while a read runs.
    void readOnce();
    void startWatching();
    // Ends a read within one request's timeout.
    void stopReading();
    bool reading() const;
    bool watching() const override;
    void setLookup(const std::optional<AddressConversion> &conversion) override;
    // 记录: every round of the reads from now on appended to the CSV file
    // `path`, row for row as tarnovel-cli read --csv --interval --time excel
    // writes the table (the time headed in Chinese, and UTF-8 with its mark);
    // each read closes it when it ends and the next opens it again, until
    // the log is stopped or a write fails. False when the file cannot be opened.
    bool startLog(const QString &path);
    void stopLog();
    QAction *logAction() const { return m_logAction; }
    bool logging() const;
    void watchWhenOpened() override { m_watchWhenOpened = true; }
    void useLink(const plc::LinkSettings &link) override { m_givenLink = link; }

    // 模拟 PLC: the table served as its PLC's slave would serve it.
    SimController *simulator() const { return m_sim; }
    QAction *simAction() const { return m_simAction; }
    QAction *simStopAction() const { return m_simStopAction; }
    QLabel *simStatusLabel() const { return m_simStatus; }

    // 连接设置…: opens the dialog, which keeps what it accepts in the settings.
    ConnectionDialog *showConnectionSettings();
    // 趋势 of the selected rows, fed by every round read from now on; none,
    // with a message, for no selection, more than eight rows or a row
    // without one number to draw.
    TrendWindow *showTrend();

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void createControls();
    QHBoxLayout *createControlsRow();
    QTableView *createView();
    QHBoxLayout *createStatusRow();
    void connectControls();
    void createMenu();
    void runJob(std::function<void(WorkControl &)> work, std::function<void()> done);
    void showProgress();
    void jobEnded(const std::function<void()> &done);
    void loaded(const std::shared_ptr<LoadedTable> &table);
    void showSheets(const std::vector<std::string> &sheets);
    void reconvert();
    void reorder();
    void showOrder(std::vector<std::uint32_t> shown);
    void arrangeColumns();
    void refreshSoon(bool reconvert);
    std::optional<TableSetup> setupFromControls() const;
    RowOrder orderFromControls() const;
    void showCounts();
    void showFailure(const QString &text);
    void saveChosen();
    void saved(const SaveOutcome &outcome, const QString &target);
    void createLive();
    void createSim();
    // The rows are about to be converted anew: the read stops, a watch to go
    // on with the new rows; `otherRows`, they become other tags.
    void tableChanging(bool otherRows);
    void resumeWatch();
    void showTypeMenu(const QPoint &at);

    std::unique_ptr<QSettings> m_settings;
    MessageService &m_messages;
    std::unique_ptr<ColumnLayout> m_columns; // before the settings go: it keeps the widths in them
    const tag_table::ResultWording &m_saveWording;
    // A saved table is headed as the window heads it, in every format.
    const tag_table::ChineseHeadings m_savedHeadings{m_saveWording};
    TagTableModel *m_model = nullptr;
    QTableView *m_view = nullptr;
    QComboBox *m_sheetBox = nullptr;
    QLabel *m_sheetLabel = nullptr;
    QComboBox *m_addressColumn = nullptr;
    QComboBox *m_typeColumn = nullptr;
    QLineEdit *m_start = nullptr;
    QComboBox *m_family = nullptr;
    FamilyFields *m_plc = nullptr;
    QLineEdit *m_filter = nullptr;
    QCheckBox *m_errorsOnly = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_saveAgainAction = nullptr; // 保存: to m_lastSave, or asks where
    QString m_lastSave;
    bool m_toldOfGarbledCsv = false; // said once a window that a CSV without a BOM shows garbled in Excel
    SaveFormat m_lastSaveFormat = SaveFormat::Xlsx;
    QAction *m_readAction = nullptr;
    QAction *m_watchAction = nullptr;
    QAction *m_stopAction = nullptr;
    QAction *m_logAction = nullptr;
    std::optional<plc::LinkSettings> m_givenLink; // named on the command line, not saved
    QSpinBox *m_interval = nullptr;
    QLabel *m_liveStatus = nullptr;
    LiveController *m_live = nullptr;
    bool m_watchWhenOpened = false;
    QAction *m_simAction = nullptr;
    QAction *m_simStopAction = nullptr;
    QLabel *m_simStatus = nullptr;
    SimController *m_sim = nullptr;

    QString m_path;
    QString m_savingTo;  // the target of the save running, if one is
    std::string m_sheet; // the workbook's sheet shown, or empty
    QString m_sheetNote; // that empty sheets were passed over for it, or empty
    SourceStamp m_stamp;
    std::optional<std::size_t> m_sortColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;

    QElapsedTimer m_jobClock;
    QTimer m_progressTimer;
    QTimer m_refreshTimer;
    bool m_reconvertPending = false;
    bool m_reorderPending = false;
    // Last, so that it goes first: its job may use the members above.
    JobThread m_job;
};

// The window's caption for a table file: 点表 — and its name.
QString tableWindowTitle(const QString &path);

} // namespace tarnovel
