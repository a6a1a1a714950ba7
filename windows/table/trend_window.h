// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/data_type.h"
#include "live_read/sample_history.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <optional>
#include <vector>

class QCPAxisRect;
class QCustomPlot;
class QLabel;
class QPushButton;

namespace tarnovel {

class MessageService;

// One plotted row of a tag table.
struct TrendSeries {
    QString address;              // as the table writes it: "VD200"
    QString tagName;              // may be empty
    std::optional<DataType> type; // as the row is shown; a BOOL is drawn on the bits' own axis
};

// What the legend and the CSV header call a series: "VD200 温度".
QString trendLegendText(const TrendSeries &series);

// 趋势: the values of a few rows against time, fed one polling round at a
// time. The samples go to a bounded history (the last hour whole), which the
// CSV export writes; the plot shows the same. BOOL rows are steps on an axis
// of their own below; the other rows share a value axis, or two where their
// sizes lie far apart (live::valueAxes). The legend is below the plot.
class TrendWindow final : public QWidget {
    Q_OBJECT
  public:
    // More would no longer tell apart by colour.
    static constexpr int kMaxSeries = 8;

    // Plots the first kMaxSeries of `series`; the caller refuses a larger
    // selection before it gets here. With a parent it is still a window of
    // its own, deleted with the parent at the latest.
    TrendWindow(QVector<TrendSeries> series, MessageService &messages, QWidget *parent = nullptr);
    ~TrendWindow() override;

    // One polling round: values[i] for series i, none where its read
    // failed, BOOL as 0 or 1. Values past the series plotted are ignored,
    // missing ones count as failed; a round not later than the last one is
    // dropped. `real[i]`: series i was read as a REAL, whose CSV text is
    // the float's. Costs one queued replot, also for many series.
    void addRound(qint64 msSinceEpoch, const QVector<std::optional<double>> &values,
                  const std::vector<bool> &real = {});
    void addRound(const QDateTime &time, const QVector<std::optional<double>> &values,
                  const std::vector<bool> &real = {});

    // Paused, samples are still stored but the picture stands still.
    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    // Whether the time axis moves along with the newest round: it stops
    // where the user pans or zooms away from the end.
    bool following() const { return m_following; }
    // Back to the newest round, with the time span shown now.
    void followLatest();

    // Write the plot as shown, under a title of its date and time span
    // (pngTitle), or every stored sample; a failure is told through the
    // message service and leaves an older file as it was.
    bool exportPng(const QString &path);
    bool exportCsv(const QString &path);

    // The time span shown: "2026-12-14 10:51:48 – 10:53:12".
    QString pngTitle() const;

    QCustomPlot *plot() const { return m_plot; }
    // The BOOL rows' axis rect, below the values'; none without a BOOL row.
    QCPAxisRect *bitsRect() const { return m_bits; }
    const live::SampleHistory &history() const { return m_history; }
    QStringList legendTexts() const { return m_legends; }
    QPushButton *pauseButton() const { return m_pause; }
    QPushButton *followButton() const { return m_follow; }

  private:
    void choosePng();
    void chooseCsv();
    // A file name from the save dialog, or none.
    QString chooseTarget(const QString &title, const QString &suffix, const QString &filter);
    // The graphs again from the history, which has thinned what aged.
    void syncGraphs();
    void showLatest();
    void fitValueAxis();
    void timeRangeChanged();
    void redrawRounds();

    MessageService &m_messages;
    QStringList m_legends;
    live::SampleHistory m_history;
    QCustomPlot *m_plot = nullptr;
    QCPAxisRect *m_bits = nullptr;
    std::vector<bool> m_isBits; // a series each
    QPushButton *m_pause = nullptr;
    QPushButton *m_follow = nullptr;
    QLabel *m_status = nullptr;
    bool m_paused = false;
    bool m_following = true;
    bool m_movingAxis = false; // the window itself moves the time axis
    int m_roundsSinceSync = 0;
    QElapsedTimer m_sinceDrawn; // since rounds were last drawn
    QTimer m_roundsWaiting;     // rounds to draw once kLeastDrawMs have passed
};

} // namespace tarnovel
