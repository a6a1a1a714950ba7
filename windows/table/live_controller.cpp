// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/live_controller.h"

#include "live_read/local_time.h"
#include "live_read/value_text.h"
#include "windows/common/desktop_services.h"
#include "windows/table/column_layout.h"
#include "windows/table/link_wording.h"
#include "windows/table/table_cells.h"
#include "windows/table/table_wording.h"
#include "windows/table/tag_table_model.h"
#include "windows/table/trend_window.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <utility>

namespace tarnovel {

LiveController::LiveController(LiveParts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts)), m_reader(new LiveReader(this)) {
    connect(m_reader, &LiveReader::roundRead, this,
            [this](const std::shared_ptr<const LiveRound> &round) { roundRead(*round); });
    connect(m_reader, &LiveReader::ended, this, &LiveController::readingEnded);
    connect(m_reader, &LiveReader::logStopped, this, &LiveController::logStopped);
}

LiveController::~LiveController() {
    delete m_reader; // stops and joins its thread while the parts are still there
    m_reader = nullptr;
}

void LiveController::startReading(bool watch) {
    if (!m_parts.model->hasTable() || m_parts.loading() || m_reader->running()) {
        // F6 while a read runs leaves the action as the read is.
        m_parts.watch->setChecked(m_reader->running() && m_watching);
        return;
    }
    const plc::LinkSettings link = m_parts.link();
    auto tags = m_parts.model->startLive(link);
    m_parts.columns->showLive();
    if (tags.empty()) {
        m_parts.watch->setChecked(false);
        m_parts.status->setText(QStringLiteral("没有可读取的地址"));
        return;
    }
    m_watching = watch;
    m_rounds = 0;
    m_linked = false;
    m_readTags = tags;
    m_readSettings = m_parts.model->setup().settings;
    m_readLink = link;
    if (watch) {
        emit watchingChanged(true); // an address to read along goes into the first round
    }
    m_reader->start(link, std::move(tags),
                    watch ? std::optional(std::chrono::milliseconds(m_parts.interval->value()))
                          : std::nullopt,
                    openLog(), m_parts.model->generation(), plc::requestLimits(m_readSettings.family));
    m_parts.watch->setChecked(watch);
    m_parts.read->setEnabled(false);
    m_parts.stop->setEnabled(true);
    m_parts.status->setText(QStringLiteral("正在读取 …"));
    m_parts.status->setStyleSheet({});
}

void LiveController::setLookup(const std::optional<AddressConversion> &conversion) {
    if (!conversion) {
        m_reader->setLookup(std::nullopt);
        return;
    }
    m_lookupTable = conversion->location.table;
    m_reader->setLookup(LiveTag{0, *conversion, naturalType(conversion->plc.area), {}});
}

void LiveController::stopReading() {
    m_reader->stop();
}

void LiveController::roundRead(const LiveRound &round) {
    if (round.generation != m_parts.model->generation()) {
        return; // of rows converted anew since: neither counted nor drawn
    }
    ++m_rounds;
    m_parts.model->showRound(round);
    // Values grow after the first round (a level rising from 0): the columns
    // follow for a few rounds, then now and then, never narrower.
    if (m_rounds <= 5 || m_rounds % 50 == 0) {
        widenLiveColumns();
    }
    m_linked = m_linked || !round.lost;
    m_parts.status->setText(liveStatusText(words::roundText(round, m_linked, m_rounds, m_readLink)));
    // Set only when it changes: a style sheet set restyles the label.
    const QString style = round.lost ? QStringLiteral("color: #b00000") : QString();
    if (m_parts.status->styleSheet() != style) {
        m_parts.status->setStyleSheet(style);
    }
    feedTrend();
    if (const auto &lookup = round.lookup) {
        emit lookupRead(round.lookupOf,
                        lookup->value ? QString::fromStdString(live::valueText(*lookup->value))
                                      : words::notRead(*lookup, m_lookupTable, m_readLink),
                        QString::fromStdString(live::isoLocalTime(lookup->at)));
    }
}

// Wide enough for the values and times read, and only ever wider: a width
// that went back and forth would make the rows jump.
void LiveController::widenLiveColumns() {
    for (int live = 0; live < TagTableModel::kLiveColumns; ++live) {
        const int column = m_parts.model->resultColumns() + live;
        const int shown = m_parts.view->columnWidth(column);
        m_parts.view->resizeColumnToContents(column);
        m_parts.view->setColumnWidth(column,
                                     std::max(shown, std::min(m_parts.view->columnWidth(column), 360)));
    }
}

void LiveController::feedTrend() {
    if (!m_trend) {
        return;
    }
    QVector<std::optional<double>> values;
    std::vector<bool> real;
    for (const std::size_t row : m_trendRows) {
        values.push_back(m_parts.model->plotValue(row));
        real.push_back(m_parts.model->readType(row) == DataType::Real);
    }
    m_trend->addRound(QDateTime::currentMSecsSinceEpoch(), values, real);
}

TrendWindow *LiveController::showTrend() {
    std::vector<int> rows;
    for (const QModelIndex &index : m_parts.view->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    if (rows.empty() || rows.size() > TrendWindow::kMaxSeries) {
        m_parts.messages->showInfo(
            m_parts.window,
            rows.empty() ? QStringLiteral("请先选中要画趋势的行（最多 %1 行）。").arg(TrendWindow::kMaxSeries)
                         : QStringLiteral("趋势最多画 %1 行，现在选中了 %2 行。")
                               .arg(TrendWindow::kMaxSeries)
                               .arg(rows.size()));
        return nullptr;
    }
    QVector<TrendSeries> series;
    std::vector<std::size_t> fileRows;
    for (const int row : rows) {
        if (!m_parts.model->plottable(row)) {
            m_parts.messages->showInfo(m_parts.window,
                                       QStringLiteral("%1 没有可画的数值：请选中有地址的行；没有类型的 VD "
                                                      "请先在右键菜单中选一种类型。")
                                           .arg(m_parts.model->lookupAddress(row)));
            return nullptr;
        }
        series.push_back(
            {m_parts.model->lookupAddress(row), m_parts.model->tagName(row), m_parts.model->shownType(row)});
        fileRows.push_back(m_parts.model->fileRow(row));
    }
    if (m_trend) {
        m_trend->close(); // one trend a table: a new selection replaces it
    }
    m_trend = new TrendWindow(series, *m_parts.messages, m_parts.window);
    m_trend->setAttribute(Qt::WA_DeleteOnClose);
    m_trendRows = std::move(fileRows);
    m_trend->show();
    return m_trend;
}

void LiveController::readingEnded() {
    m_parts.model->liveEnded();
    m_parts.watch->setChecked(false);
    m_parts.read->setEnabled(true);
    m_parts.stop->setEnabled(false);
    if (m_rounds == 0) {
        m_parts.status->setText(QStringLiteral("未连接：已停止"));
    } else if (m_watching) {
        m_parts.status->setText(m_parts.status->text() + QStringLiteral("；已停止"));
    }
    if (std::exchange(m_watching, false)) {
        emit watchingChanged(false);
    }
    resumeWatch();
}

void LiveController::tableChanging(bool otherRows) {
    if (m_reader->running()) {
        m_resumeWatch = m_resumeWatch || m_watching;
        m_reader->setLog(nullptr); // no round of the old rows goes into the log
        stopReading();
    }
    if (otherRows && m_trend) {
        m_trend->close(); // its file rows would be other tags under the old legend
    }
}

void LiveController::resumeWatch() {
    // Not before the rows converted anew are there: the watch would read the old ones.
    if (m_resumeWatch && !m_reader->running() && !m_parts.loading() && !m_parts.reconvertSoon() &&
        m_parts.model->hasTable()) {
        m_resumeWatch = false;
        startReading(true);
    }
}

void LiveController::chooseLog(bool checked) {
    if (!checked) {
        stopLog();
        return;
    }
    const QString path = m_parts.tablePath();
    const QFileInfo table(path);
    const QString suggested =
        path.isEmpty() ? QStringLiteral("记录.csv")
                       : table.dir().filePath(table.completeBaseName() + QStringLiteral("-记录.csv"));
    const QString target = QFileDialog::getSaveFileName(m_parts.window, QStringLiteral("记录"), suggested,
                                                        QStringLiteral("CSV 文件 (*.csv)"), nullptr,
                                                        QFileDialog::DontConfirmOverwrite);
    if (target.isEmpty()) {
        m_parts.log->setChecked(false);
        return;
    }
    startLog(target);
}

bool LiveController::startLog(const QString &path) {
    stopLog();
    m_logPath = path;
    m_logNote.clear();
    // Opened now, also before a read, so that a wrong place is said at once.
    auto log = openLog();
    if (!log) {
        return false;
    }
    m_reader->setLog(std::move(log));
    m_parts.log->setChecked(true);
    return true;
}

void LiveController::stopLog() {
    m_logPath.clear();
    m_parts.log->setChecked(false);
    m_reader->setLog(nullptr);
}

// The log for the read started last, or none when 记录 is off or the file
// cannot be opened, which stops 记录 and says so.
std::unique_ptr<live::RoundLog> LiveController::openLog() {
    if (m_logPath.isEmpty()) {
        return nullptr;
    }
    // Each row with its table row's own cells, as tarnovel-cli read --csv
    // writes them, under the table's header. The tags of a read of an older
    // table have none here: their log is opened only to try the place.
    const std::shared_ptr<const TableCells> &table = m_parts.model->cells();
    const auto utf8 = [&table](std::string_view cell) {
        return cellText(cell, table->encoding()).toStdString();
    };
    live::LogHeading heading;
    heading.timeName = "时间";
    heading.time = live::TimeStyle::Excel;
    heading.byteOrderMark = true;
    if (table && table->hasHeader()) {
        for (const std::string &cell : table->header()) {
            heading.tableHeader.push_back(utf8(cell));
        }
    }
    std::vector<live::LoggedTag> tags;
    tags.reserve(m_readTags.size());
    std::size_t width = heading.tableHeader.size();
    for (const LiveTag &tag : m_readTags) {
        std::vector<std::string> cells;
        const std::size_t count = table && tag.row < table->rowCount() ? table->cellCount(tag.row) : 0;
        for (std::size_t column = 0; column < count; ++column) {
            cells.push_back(utf8(table->cell(tag.row, column)));
        }
        width = std::max(width, cells.size());
        tags.push_back({tag.input, tag.conversion, std::move(cells)});
    }
    heading.tableHeader.resize(width); // a row longer than the header still has its cells under one
    auto log = std::make_unique<live::RoundLog>(m_logPath.toStdString(), std::move(tags), m_readSettings,
                                                m_readLink, std::move(heading));
    if (log->error() != live::LogError::None) {
        logStopped(log->error());
        return nullptr;
    }
    return log;
}

void LiveController::logStopped(live::LogError error) {
    // Also a log chosen again before this news came: 记录 is off, as shown.
    m_reader->setLog(nullptr);
    m_logPath.clear();
    m_parts.log->setChecked(false);
    m_logNote = words::logStopNote(error);
    m_parts.status->setText(liveStatusText(m_parts.status->text()));
}

// The live status with why 记录 stopped after it, once.
QString LiveController::liveStatusText(const QString &text) const {
    if (m_logNote.isEmpty() || text.endsWith(m_logNote)) {
        return text;
    }
    return text + QStringLiteral("；") + m_logNote;
}

void LiveController::setType(std::size_t tag, DataType type) {
    if (m_reader->running()) {
        m_reader->setType(tag, type);
    }
}

} // namespace tarnovel
