// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "live_read/read_log.h"
#include "plc_link/link_settings.h"
#include "windows/table/live_reader.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QSpinBox;
class QTableView;
class QWidget;

namespace tarnovel {

class ColumnLayout;
class MessageService;
class TagTableModel;
class TrendWindow;

// What of the 点表 window the live reads use: its table, its controls for
// reading, and what only the window knows.
struct LiveParts {
    QWidget *window = nullptr; // the parent of the log's dialog, the trend and the messages
    TagTableModel *model = nullptr;
    QTableView *view = nullptr;
    ColumnLayout *columns = nullptr;
    MessageService *messages = nullptr;
    QAction *read = nullptr;
    QAction *watch = nullptr;
    QAction *stop = nullptr;
    QAction *log = nullptr;
    QSpinBox *interval = nullptr;
    QLabel *status = nullptr;
    std::function<bool()> loading;       // a file job runs
    std::function<bool()> reconvertSoon; // the rows wait to be converted anew
    std::function<plc::LinkSettings()> link;
    std::function<QString()> tablePath;
};

// 读取, 监视, 记录, 趋势 and the feed to 地址查询 of one 点表 window: reads
// the rows shown, on a thread of the reader's, and shows every round.
class LiveController final : public QObject {
    Q_OBJECT
  public:
    LiveController(LiveParts parts, QObject *parent = nullptr);
    // Stops a read and joins its thread.
    ~LiveController() override;

    void readOnce() { startReading(false); }
    void startWatching() { startReading(true); }
    void stopReading();
    bool reading() const { return m_reader->running(); }
    bool watching() const { return m_reader->running() && m_watching; }
    void setLookup(const std::optional<AddressConversion> &conversion);
    // Row `tag` of the read is shown as `type` from the next round on.
    void setType(std::size_t tag, DataType type);

    // 记录… checked or unchecked.
    void chooseLog(bool checked);
    bool startLog(const QString &path);
    void stopLog();
    bool logging() const { return !m_logPath.isEmpty(); }

    TrendWindow *showTrend();
    // The live columns wide enough for what they show, never narrower.
    void widenLiveColumns();

    // The rows are about to be converted anew: the read stops, a watch to go
    // on with the new rows; `otherRows`, they become other tags.
    void tableChanging(bool otherRows);
    // 监视 goes on, where it was stopped for rows converted anew that are there now.
    void resumeWatch();
    // The rows converted anew never come: no watch goes on.
    void dropResume() { m_resumeWatch = false; }

  signals:
    void watchingChanged(bool watching);
    void lookupRead(const tarnovel::AddressConversion &of, const QString &value, const QString &time);

  private:
    void startReading(bool watch);
    void roundRead(const LiveRound &round);
    void feedTrend();
    void readingEnded();
    std::unique_ptr<live::RoundLog> openLog();
    void logStopped(live::LogError error);
    QString liveStatusText(const QString &text) const;

    LiveParts m_parts;
    LiveReader *m_reader = nullptr;
    QString m_logPath;               // 记录's file while it is on
    QString m_logNote;               // why 记录 stopped, shown after the live status
    std::vector<LiveTag> m_readTags; // of the read started last, for a log chosen during it
    ModbusSettings m_readSettings;   // the same read's
    plc::LinkSettings m_readLink;    // the same read's: its failures are worded by it, not by later settings
    QPointer<TrendWindow> m_trend;
    std::vector<std::size_t> m_trendRows; // file rows, a series each
    std::size_t m_rounds = 0;
    bool m_linked = false; // a round of this read has been answered
    bool m_watching = false;
    bool m_resumeWatch = false; // 监视 goes on once the table converted anew is there
    ModbusTable m_lookupTable = ModbusTable::HoldingRegister; // of the address given to setLookup
};

} // namespace tarnovel
