// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/trend_window.h"

#include "live_read/local_time.h"
#include "live_read/read_columns.h"
#include "live_read/value_axes.h"
#include "tag_table/csv_cell.h"
#include "tag_table/saved_file.h"
#include "windows/common/desktop_services.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tarnovel {
namespace {

// Told apart on a white plot, also by most colour-blind eyes.
const std::array<QColor, TrendWindow::kMaxSeries> kColours = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};

// Graphs are rebuilt from the history this often, so that they thin as it
// does; in between a round only appends.
constexpr int kSyncRounds = 600;
// The time span shown at first, in seconds.
constexpr double kFirstSpan = 60.0;
// New rounds are drawn at most this often: redrawn at every round of a
// fast poll, eight rows' trend cost half again the read itself (2.4 ms a
// round at 0.2 s, against 4.5 ms for the rest of the window's read).
constexpr int kLeastDrawMs = 500;

double keyOf(std::int64_t timeMs) {
    return static_cast<double>(timeMs) / 1000.0;
}

QString shownName(const QString &path) {
    return QDir::toNativeSeparators(QFileInfo(path).fileName());
}

// Why an export left the target as it was, as the 点表 window words its saves.
QString exportFailureText(const QString &target, int openError, int error) {
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    if (openError != 0) {
        return QStringLiteral("无法在此位置保存 %1（%2）：该文件夹可能只读。原有文件未改动。")
            .arg(shownName(target), system);
    }
    return QStringLiteral("写入 %1 失败（%2），磁盘可能已满。原有文件未改动。")
        .arg(shownName(target), system);
}

std::chrono::system_clock::time_point timePoint(double key) {
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(key * 1000.0))));
}

} // namespace

QString trendLegendText(const TrendSeries &series) {
    return series.tagName.isEmpty() ? series.address : series.address + QLatin1Char(' ') + series.tagName;
}

TrendWindow::TrendWindow(QVector<TrendSeries> series, MessageService &messages, QWidget *parent)
    : QWidget(parent), m_messages(messages),
      m_history(static_cast<std::size_t>(std::min<qsizetype>(series.size(), kMaxSeries))) {
    m_roundsWaiting.setSingleShot(true);
    connect(&m_roundsWaiting, &QTimer::timeout, this, &TrendWindow::redrawRounds);
    // A window of its own also when the 点表 window is its parent, and closed with it.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("趋势"));
    resize(960, 540);

    m_pause = new QPushButton(QStringLiteral("暂停"), this);
    m_pause->setObjectName(QStringLiteral("暂停"));
    m_follow = new QPushButton(QStringLiteral("回到最新"), this);
    m_follow->setObjectName(QStringLiteral("回到最新"));
    auto *png = new QPushButton(QStringLiteral("导出 PNG…"), this);
    png->setObjectName(QStringLiteral("导出PNG"));
    auto *csv = new QPushButton(QStringLiteral("导出 CSV…"), this);
    csv->setObjectName(QStringLiteral("导出CSV"));
    m_status = new QLabel(this);
    connect(m_pause, &QPushButton::clicked, this, [this] { setPaused(!m_paused); });
    connect(m_follow, &QPushButton::clicked, this, &TrendWindow::followLatest);
    connect(png, &QPushButton::clicked, this, &TrendWindow::choosePng);
    connect(csv, &QPushButton::clicked, this, &TrendWindow::chooseCsv);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_pause);
    buttons->addWidget(m_follow);
    buttons->addWidget(png);
    buttons->addWidget(csv);
    buttons->addWidget(m_status, 1);

    m_plot = new QCustomPlot(this);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    m_plot->xAxis->setTicker(ticker);
    m_plot->setPlottingHint(QCP::phFastPolylines, true);
    // Time is what one looks along; the values fit themselves to what is shown.
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    for (qsizetype i = 0; i < static_cast<qsizetype>(m_history.seriesCount()); ++i) {
        m_isBits.push_back(series[i].type == DataType::Bool);
    }
    QCPAxis *timeAxis = m_plot->xAxis;
    if (std::find(m_isBits.begin(), m_isBits.end(), true) != m_isBits.end()) {
        // Bits as steps between 0 and 1 below the values, on the same time.
        m_bits = new QCPAxisRect(m_plot);
        m_plot->plotLayout()->addElement(1, 0, m_bits);
        m_plot->plotLayout()->setRowStretchFactor(1, 0.25);
        auto *margins = new QCPMarginGroup(m_plot);
        m_plot->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        m_bits->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        timeAxis = m_bits->axis(QCPAxis::atBottom);
        timeAxis->setTicker(ticker);
        auto bitTicks = QSharedPointer<QCPAxisTickerText>::create();
        bitTicks->addTick(0, QStringLiteral("0"));
        bitTicks->addTick(1, QStringLiteral("1"));
        m_bits->axis(QCPAxis::atLeft)->setTicker(bitTicks);
        m_bits->axis(QCPAxis::atLeft)->setRange(-0.1, 1.1);
        m_bits->setRangeDrag(Qt::Horizontal);
        m_bits->setRangeZoom(Qt::Horizontal);
        // Either time axis moves the other.
        connect(m_plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), timeAxis,
                [timeAxis](const QCPRange &range) {
                    if (timeAxis->range() != range) {
                        timeAxis->setRange(range);
                    }
                });
        connect(timeAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), m_plot->xAxis,
                [this](const QCPRange &range) {
                    if (m_plot->xAxis->range() != range) {
                        m_plot->xAxis->setRange(range);
                    }
                });
    }
    timeAxis->setLabel(QStringLiteral("时间"));
    // The legend in a row of its own below, where it hides no line.
    m_plot->legend->setVisible(true);
    m_plot->legend->setFillOrder(QCPLegend::foColumnsFirst);
    m_plot->legend->setWrap(4);
    m_plot->plotLayout()->addElement(m_plot->plotLayout()->rowCount(), 0, m_plot->legend);
    m_plot->plotLayout()->setRowStretchFactor(m_plot->plotLayout()->rowCount() - 1, 0.001);
    for (qsizetype i = 0; i < static_cast<qsizetype>(m_history.seriesCount()); ++i) {
        m_legends << trendLegendText(series[i]);
        const bool bits = m_isBits[static_cast<std::size_t>(i)];
        QCPGraph *graph =
            bits ? m_plot->addGraph(timeAxis, m_bits->axis(QCPAxis::atLeft)) : m_plot->addGraph();
        if (bits) {
            graph->setLineStyle(QCPGraph::lsStepLeft);
        }
        graph->setName(m_legends.back());
        // Hours of samples in view draw quickly only with thin, aliased lines:
        // a thicker pen is stroked as an outline (114 ms against 19 ms for two
        // hours of eight rows), and antialiasing adds half as much again.
        graph->setPen(QPen(kColours[static_cast<std::size_t>(i)], 1));
        graph->setAntialiased(false);
    }
    const double now = keyOf(QDateTime::currentMSecsSinceEpoch());
    m_plot->xAxis->setRange(now - kFirstSpan, now);
    connect(m_plot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            &TrendWindow::timeRangeChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_plot, 1);
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::addRound(qint64 msSinceEpoch, const QVector<std::optional<double>> &values,
                           const std::vector<bool> &real) {
    std::vector<std::optional<double>> round(m_history.seriesCount());
    for (std::size_t i = 0; i < round.size() && i < static_cast<std::size_t>(values.size()); ++i) {
        const auto &value = values[static_cast<qsizetype>(i)];
        // A REAL's NaN or infinity has no place on the axis: a gap, as a failed read.
        round[i] = value && std::isfinite(*value) ? value : std::nullopt;
    }
    if (m_history.addRound(msSinceEpoch, round, real) != live::RoundRefusal::None) {
        return;
    }
    ++m_roundsSinceSync;
    if (m_paused) {
        return;
    }
    if (m_roundsSinceSync >= kSyncRounds) {
        syncGraphs();
    } else {
        const double key = keyOf(msSinceEpoch);
        for (std::size_t i = 0; i < round.size(); ++i) {
            m_plot->graph(static_cast<int>(i))
                ->addData(key, round[i].value_or(std::numeric_limits<double>::quiet_NaN()));
        }
    }
    if (m_following) {
        showLatest();
    }
    redrawRounds();
}

void TrendWindow::redrawRounds() {
    if (m_roundsWaiting.isActive()) {
        return;
    }
    const qint64 wait = m_sinceDrawn.isValid() ? kLeastDrawMs - m_sinceDrawn.elapsed() : 0;
    if (wait > 0) {
        m_roundsWaiting.start(static_cast<int>(wait));
        return;
    }
    m_sinceDrawn.start();
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TrendWindow::addRound(const QDateTime &time, const QVector<std::optional<double>> &values,
                           const std::vector<bool> &real) {
    addRound(time.toMSecsSinceEpoch(), values, real);
}

void TrendWindow::setPaused(bool paused) {
    if (paused == m_paused) {
        return;
    }
    m_paused = paused;
    m_pause->setText(paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
    m_status->setText(paused ? QStringLiteral("已暂停：数据仍在记录") : QString());
    if (!paused) {
        syncGraphs();
        followLatest();
    }
}

void TrendWindow::followLatest() {
    m_following = true;
    if (!m_paused) {
        showLatest();
        m_plot->replot(QCustomPlot::rpQueuedReplot);
    }
}

void TrendWindow::syncGraphs() {
    for (std::size_t i = 0; i < m_history.seriesCount(); ++i) {
        const std::vector<live::Sample> samples = m_history.samples(i);
        QVector<QCPGraphData> data;
        data.reserve(static_cast<qsizetype>(samples.size()));
        for (const live::Sample &sample : samples) {
            data.append(QCPGraphData(keyOf(sample.timeMs), sample.value));
        }
        m_plot->graph(static_cast<int>(i))->data()->set(data, true);
    }
    m_roundsSinceSync = 0;
}

void TrendWindow::showLatest() {
    if (m_history.lastTimeMs()) {
        const double last = keyOf(*m_history.lastTimeMs());
        const double span = m_plot->xAxis->range().size();
        m_movingAxis = true;
        m_plot->xAxis->setRange(last - span, last);
        m_movingAxis = false;
    }
    fitValueAxis();
}

void TrendWindow::timeRangeChanged() {
    if (m_movingAxis) {
        return;
    }
    // Moved by the user: it follows again only where the newest round stays in view.
    if (!m_paused) {
        m_following =
            m_history.lastTimeMs() && m_plot->xAxis->range().upper >= keyOf(*m_history.lastTimeMs()) - 1e-3;
    }
    fitValueAxis();
}

void TrendWindow::fitValueAxis() {
    // The analogue rows' spans in view decide their axes; bits keep theirs.
    std::vector<std::optional<live::ValueSpan>> spans(m_isBits.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        bool ok = false;
        const QCPRange range =
            m_plot->graph(static_cast<int>(i))->getValueRange(ok, QCP::sdBoth, m_plot->xAxis->range());
        if (ok && !m_isBits[i]) {
            spans[i] = live::ValueSpan{range.lower, range.upper};
        }
    }
    const std::vector<int> axes = live::valueAxes(spans);
    std::array<std::optional<QCPRange>, 2> seen;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (m_isBits[i]) {
            continue;
        }
        QCPAxis *axis = axes[i] == 0 ? m_plot->yAxis : m_plot->yAxis2;
        m_plot->graph(static_cast<int>(i))->setValueAxis(axis);
        if (spans[i]) {
            auto &range = seen[static_cast<std::size_t>(axes[i])];
            range = range ? QCPRange(std::min(range->lower, spans[i]->lower),
                                     std::max(range->upper, spans[i]->upper))
                          : QCPRange(spans[i]->lower, spans[i]->upper);
        }
    }
    m_plot->yAxis2->setVisible(seen[1].has_value());
    for (std::size_t axis = 0; axis < seen.size(); ++axis) {
        if (!seen[axis]) {
            continue;
        }
        const QCPRange range = *seen[axis];
        // A flat line still gets room around it.
        const double margin =
            range.size() > 0 ? range.size() * 0.05 : std::max(std::abs(range.lower) * 0.05, 0.5);
        (axis == 0 ? m_plot->yAxis : m_plot->yAxis2)->setRange(range.lower - margin, range.upper + margin);
    }
}

QString TrendWindow::pngTitle() const {
    const QCPRange shown = m_plot->xAxis->range();
    return QString::fromStdString(live::localSpanText(timePoint(shown.lower), timePoint(shown.upper)));
}

bool TrendWindow::exportPng(const QString &path) {
    // The picture says when it was: a title row for the file alone.
    auto *title = new QCPTextElement(m_plot, pngTitle(), QFont(font().family(), 11));
    m_plot->plotLayout()->insertRow(0);
    m_plot->plotLayout()->addElement(0, 0, title);
    const QPixmap picture = m_plot->toPixmap();
    m_plot->plotLayout()->remove(title);
    m_plot->plotLayout()->simplify();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    tag_table::SavedFile file(path.toStdString());
    if (file.openError() == 0) {
        file.write(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    }
    if (const int error = file.commit(); error != 0) {
        m_messages.showInfo(this, exportFailureText(path, file.openError(), error));
        return false;
    }
    return true;
}

bool TrendWindow::exportCsv(const QString &path) {
    tag_table::SavedFile file(path.toStdString());
    if (file.openError() == 0) {
        // Excel reads the Chinese headings right only from UTF-8 with its mark.
        std::string text = "\xEF\xBB\xBF";
        // Thinned samples fall at times of their own in each series: a row
        // for every time, empty where a series has none.
        std::vector<std::vector<live::Sample>> series;
        std::optional<std::int64_t> first;
        for (std::size_t i = 0; i < m_history.seriesCount(); ++i) {
            series.push_back(m_history.samples(i));
            if (!series.back().empty()) {
                first = std::min(first.value_or(series.back().front().timeMs), series.back().front().timeMs);
            }
        }
        // Local times Excel reads as dates; the zone in the heading.
        const auto at = [](std::int64_t ms) {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
        };
        tag_table::appendCsvCell(text,
                                 live::timeHeading("时间", live::TimeStyle::Excel,
                                                   first ? at(*first) : std::chrono::system_clock::now()));
        for (const QString &legend : m_legends) {
            text += ',';
            tag_table::appendCsvCell(text, legend.toStdString());
        }
        text += tag_table::kRecordEnd;
        std::vector<std::size_t> next(series.size(), 0);
        for (;;) {
            std::optional<std::int64_t> time;
            for (std::size_t i = 0; i < series.size(); ++i) {
                if (next[i] < series[i].size()) {
                    time = std::min(time.value_or(series[i][next[i]].timeMs), series[i][next[i]].timeMs);
                }
            }
            if (!time) {
                break;
            }
            text += live::localTimeText(at(*time), live::TimeStyle::Excel);
            for (std::size_t i = 0; i < series.size(); ++i) {
                text += ',';
                if (next[i] < series[i].size() && series[i][next[i]].timeMs == *time) {
                    if (!std::isnan(series[i][next[i]].value)) {
                        text += live::sampleText(series[i][next[i]]);
                    }
                    ++next[i];
                }
            }
            text += tag_table::kRecordEnd;
            if (text.size() > 1 << 16 && file.write(text)) {
                text.clear();
            }
        }
        file.write(text);
    }
    if (const int error = file.commit(); error != 0) {
        m_messages.showInfo(this, exportFailureText(path, file.openError(), error));
        return false;
    }
    return true;
}

void TrendWindow::choosePng() {
    const QString target =
        chooseTarget(QStringLiteral("导出 PNG"), QStringLiteral("png"), QStringLiteral("PNG 图片 (*.png)"));
    if (!target.isEmpty()) {
        exportPng(target);
    }
}

void TrendWindow::chooseCsv() {
    const QString target =
        chooseTarget(QStringLiteral("导出 CSV"), QStringLiteral("csv"), QStringLiteral("CSV 文件 (*.csv)"));
    if (!target.isEmpty()) {
        exportCsv(target);
    }
}

QString TrendWindow::chooseTarget(const QString &title, const QString &suffix, const QString &filter) {
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(
                QStringLiteral("趋势-%1.%2")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")), suffix));
    QString target = QFileDialog::getSaveFileName(this, title, suggested, filter);
    // A name typed without its suffix still gets a file the desktop can open.
    if (!target.isEmpty() && QFileInfo(target).suffix().isEmpty()) {
        target += QLatin1Char('.') + suffix;
    }
    return target;
}

} // namespace tarnovel
