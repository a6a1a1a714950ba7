// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/tag_table_window.h"

#include "conversion/data_type.h"
#include "tag_table/kept_workbook.h"
#include "tag_table/saved_file.h"
#include "tag_table/sheet_converter.h"
#include "windows/common/area_menu.h"
#include "windows/common/desktop_services.h"
#include "windows/common/family_fields.h"
#include "windows/common/location_words.h"
#include "windows/common/song_font.h"
#include "windows/common/stored_settings.h"
#include "windows/common/work_control.h"
#include "windows/table/column_layout.h"
#include "windows/table/link_wording.h"
#include "windows/table/live_controller.h"
#include "windows/table/serial_ports.h"
#include "windows/table/sim_controller.h"
#include "windows/table/table_cells.h"
#include "windows/table/table_view.h"
#include "windows/table/table_wording.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tarnovel {

// What the reading thread hands the window.
struct LoadedTable {
    CellsRead read;                       // its cells move to `cells` once read
    std::vector<std::string> emptySheets; // passed over for the first sheet that holds a cell
    std::shared_ptr<const TableCells> cells;
    SourceStamp stamp;
    TableSetup setup;
    std::vector<std::uint8_t> judged;
    std::vector<std::uint32_t> shown;
};

namespace {

constexpr double kPoints = 10.5; // 五号, as the other windows' texts
constexpr int kProgressAfterMs = 300;
constexpr int kRefreshDelayMs = 250;
constexpr int kMeasuredRows = 64;

// What 另存为 writes, the preferred first in its dialog: a workbook, whose
// results Excel keeps as they are written.
struct SaveChoice {
    SaveFormat format;
    const char *filter;
    const char *suffix;
};
constexpr SaveChoice kSaveChoices[] = {{SaveFormat::Xlsx, "Excel 工作簿 (*.xlsx)", ".xlsx"},
                                       {SaveFormat::Csv, "CSV 文件 (*.csv)", ".csv"},
                                       {SaveFormat::CsvBom, "CSV（UTF-8 带 BOM，Excel） (*.csv)", ".csv"}};

} // namespace

QString tableWindowTitle(const QString &path) {
    return QStringLiteral("点表 — ") + QFileInfo(path).fileName();
}

TagTableWindow::TagTableWindow(std::unique_ptr<QSettings> settings, MessageService &messages,
                               const tag_table::ResultWording &saveWording)
    : m_settings(std::move(settings)), m_messages(messages), m_saveWording(saveWording) {
    setObjectName(QStringLiteral("点表"));
    setWindowTitle(QStringLiteral("点表"));
    setFont(songFont(kPoints));
    createControls();
    createMenu();
    createLive();
    createSim();
    m_view->setFocus(); // the table takes Ctrl+A and Ctrl+C from the start
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &TagTableWindow::showProgress);
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_reconvertPending) {
            reconvert();
        } else if (m_reorderPending) {
            reorder();
        }
    });
    const QSize kept = stored::tableWindowSize(*m_settings);
    resize(kept.isValid() ? kept : QSize(1100, 640));
}

TagTableWindow::~TagTableWindow() {
    stored::setTableWindowSize(*m_settings, size());
    delete m_live; // stops and joins its reading thread before the file job's
    m_live = nullptr;
    delete m_sim; // stops serving while the model is still there
    m_sim = nullptr;
}

void TagTableWindow::createControls() {
    m_model = new TagTableModel;
    m_model->setParent(this);
    // Made in the order they are laid out, which is the order Tab follows.
    QHBoxLayout *controls = createControlsRow();
    QTableView *view = createView();
    QHBoxLayout *status = createStatusRow();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addLayout(controls);
    layout->addWidget(view, 1);
    layout->addLayout(status);
    setCentralWidget(central);
    connectControls();
    // Once the view is in the window: it lays the frozen columns over it.
    m_columns = std::make_unique<ColumnLayout>(m_view, *m_settings);
}

// The sheet, the columns, the conversion's settings and the filter.
QHBoxLayout *TagTableWindow::createControlsRow() {
    m_sheetBox = new QComboBox(this);
    m_sheetBox->setObjectName(QStringLiteral("tableSheet"));
    m_sheetLabel = new QLabel(QStringLiteral("工作表"), this);
    m_sheetBox->hide();
    m_sheetLabel->hide();
    m_addressColumn = new QComboBox(this);
    m_addressColumn->setObjectName(QStringLiteral("tableAddressColumn"));
    m_typeColumn = new QComboBox(this);
    m_typeColumn->setObjectName(QStringLiteral("tableTypeColumn"));
    m_plc = new FamilyFields(this, *m_settings, QStringLiteral("table"));
    m_start = m_plc->startField();
    m_start->setMaximumWidth(90);
    m_family = m_plc->familyBox();
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("tableFilter"));
    m_filter->setPlaceholderText(QStringLiteral("任意单元格"));
    m_filter->setClearButtonEnabled(true);
    m_errorsOnly = new QCheckBox(QStringLiteral("只看错误"), this);
    m_errorsOnly->setObjectName(QStringLiteral("tableErrorsOnly"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_sheetLabel);
    controls->addWidget(m_sheetBox);
    controls->addWidget(new QLabel(QStringLiteral("地址列"), this));
    controls->addWidget(m_addressColumn);
    controls->addWidget(new QLabel(QStringLiteral("类型列"), this));
    controls->addWidget(m_typeColumn);
    controls->addWidget(m_plc->startLabel());
    controls->addWidget(m_start);
    controls->addWidget(m_plc->offsetLabel());
    controls->addWidget(m_plc->offsetField());
    controls->addWidget(new QLabel(QStringLiteral("PLC 型号"), this));
    controls->addWidget(m_family);
    controls->addSpacing(16);
    controls->addWidget(new QLabel(QStringLiteral("筛选"), this));
    controls->addWidget(m_filter, 1);
    controls->addWidget(m_errorsOnly);
    return controls;
}

QTableView *TagTableWindow::createView() {
    m_view = new TableView(this);
    m_view->setObjectName(QStringLiteral("tableView"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    // Widths from the first rows: measuring a thousand rows of every column
    // took longer than reading the table.
    m_view->horizontalHeader()->setResizeContentsPrecision(kMeasuredRows);
    auto *copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &TagTableWindow::copySelection);
    m_view->addAction(copy);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QTableView::customContextMenuRequested, this, &TagTableWindow::showTypeMenu);
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        // While 模拟 PLC serves, a double-click on 数值 edits the value instead.
        if (index.isValid() && !(m_model->flags(index) & Qt::ItemIsEditable)) {
            emit lookUpAsked(m_model->lookupAddress(index.row()), m_model->setup().settings);
        }
    });
    return m_view;
}

// The table's counts and the live status, with a job's progress.
QHBoxLayout *TagTableWindow::createStatusRow() {
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("tableStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_progress->setMaximumWidth(240);
    m_progress->hide();
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("tableCancel"));
    m_cancel->hide();
    m_liveStatus = new QLabel(this);
    m_liveStatus->setObjectName(QStringLiteral("tableLiveStatus"));
    m_liveStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_simStatus = new QLabel(this);
    m_simStatus->setObjectName(QStringLiteral("tableSimStatus"));
    m_simStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Set apart from the read's status, which stands beside it while both run.
    m_simStatus->setContentsMargins(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 2, 0, 0, 0);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_liveStatus, 1);
    bottom->addWidget(m_simStatus, 1);
    bottom->addWidget(m_progress);
    bottom->addWidget(m_cancel);
    return bottom;
}

// A change to a control converts or orders the rows anew, a moment later.
void TagTableWindow::connectControls() {
    connect(m_cancel, &QPushButton::clicked, &m_job, &JobThread::cancel);
    connect(m_sheetBox, &QComboBox::activated, this, [this](int index) {
        const QString sheet = m_sheetBox->itemText(index);
        if (sheet.toStdString() != m_sheet) {
            tableChanging(true);
            open(m_path, sheet);
        }
    });
    const auto changedSetup = [this] { refreshSoon(true); };
    connect(m_addressColumn, &QComboBox::currentIndexChanged, this, [this, changedSetup] {
        tableChanging(true);
        changedSetup();
    });
    connect(m_typeColumn, &QComboBox::currentIndexChanged, this, changedSetup);
    connect(m_plc, &FamilyFields::changed, this, [this, changedSetup] {
        if (!m_path.isEmpty()) {
            stored::setTablePlc(*m_settings, m_path,
                                {m_plc->family(), m_start->text(), m_plc->offsetField()->value()});
        }
        changedSetup();
    });
    connect(m_filter, &QLineEdit::textChanged, this, [this] { refreshSoon(false); });
    connect(m_errorsOnly, &QCheckBox::toggled, this, [this] { refreshSoon(false); });
    connect(m_model, &TagTableModel::sortAsked, this, [this](int column, Qt::SortOrder order) {
        if (column >= m_model->resultColumns()) {
            // Live values change every round: no order of them would last.
            const QSignalBlocker blocker(m_view->horizontalHeader());
            m_view->horizontalHeader()->setSortIndicator(m_sortColumn ? static_cast<int>(*m_sortColumn) : -1,
                                                         m_sortOrder);
            return;
        }
        const auto asked = column >= 0 ? std::optional<std::size_t>(column) : std::nullopt;
        if (asked == m_sortColumn && (!asked || order == m_sortOrder)) {
            return;
        }
        m_sortColumn = asked;
        m_sortOrder = order;
        refreshSoon(false);
    });
}

void TagTableWindow::createMenu() {
    m_menu = menuBar()->addMenu(QStringLiteral("点表"));
    m_menu->setObjectName(QStringLiteral("点表"));
    populateTableMenu(m_menu, TableMenu{[this](const QString &path) { emit openAsked(path); },
                                        [this] { return stored::recentTables(*m_settings); }});
    m_saveAction = new QAction(QStringLiteral("另存为…"), m_menu);
    m_saveAction->setObjectName(QStringLiteral("另存为"));
    m_saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_saveAction->setEnabled(false);
    connect(m_saveAction, &QAction::triggered, this, &TagTableWindow::saveChosen);
    // Ctrl+S saves where the last save went, and asks the first time.
    m_saveAgainAction = new QAction(QStringLiteral("保存"), m_menu);
    m_saveAgainAction->setObjectName(QStringLiteral("保存"));
    m_saveAgainAction->setShortcut(QKeySequence::Save);
    m_saveAgainAction->setEnabled(false);
    connect(m_saveAgainAction, &QAction::triggered, this, [this] {
        if (m_lastSave.isEmpty()) {
            saveChosen();
        } else {
            saveAs(m_lastSave, m_lastSaveFormat);
        }
    });
    m_menu->insertAction(m_saveAction, m_saveAgainAction);
    m_menu->addAction(m_saveAction); // the recent files come after it, as the menu opens
    auto *find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        m_filter->setFocus(Qt::ShortcutFocusReason);
        m_filter->selectAll();
    });
    addAction(find);

    QMenu *connection = menuBar()->addMenu(QStringLiteral("连接"));
    connection->setObjectName(QStringLiteral("连接"));
    auto *settings = connection->addAction(QStringLiteral("连接设置…"));
    settings->setObjectName(QStringLiteral("连接设置"));
    connect(settings, &QAction::triggered, this, &TagTableWindow::showConnectionSettings);

    connection->addSeparator();
    m_readAction = connection->addAction(QStringLiteral("读取"));
    m_readAction->setObjectName(QStringLiteral("读取"));
    m_readAction->setShortcut(Qt::Key_F5);
    connect(m_readAction, &QAction::triggered, this, &TagTableWindow::readOnce);
    m_watchAction = connection->addAction(QStringLiteral("监视"));
    m_watchAction->setObjectName(QStringLiteral("监视"));
    m_watchAction->setShortcut(Qt::Key_F6);
    m_watchAction->setCheckable(true);
    connect(m_watchAction, &QAction::triggered, this, [this](bool checked) {
        if (checked) {
            startWatching();
        } else {
            stopReading();
        }
    });
    m_stopAction = connection->addAction(QStringLiteral("停止"));
    m_stopAction->setObjectName(QStringLiteral("停止"));
    m_stopAction->setEnabled(false);
    connect(m_stopAction, &QAction::triggered, this, &TagTableWindow::stopReading);
    connection->addSeparator();
    m_logAction = connection->addAction(QStringLiteral("记录…"));
    m_logAction->setObjectName(QStringLiteral("记录"));
    m_logAction->setCheckable(true);
    connect(m_logAction, &QAction::triggered, this, [this](bool checked) { m_live->chooseLog(checked); });

    connection->addSeparator();
    auto *trend = connection->addAction(QStringLiteral("趋势…"));
    trend->setObjectName(QStringLiteral("趋势"));
    connect(trend, &QAction::triggered, this, &TagTableWindow::showTrend);

    connection->addSeparator();
    m_simAction = connection->addAction(QStringLiteral("模拟 PLC…"));
    m_simAction->setObjectName(QStringLiteral("模拟 PLC"));
    m_simStopAction = connection->addAction(QStringLiteral("停止模拟"));
    m_simStopAction->setObjectName(QStringLiteral("停止模拟"));

    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("readInterval"));
    m_interval->setRange(stored::kShortestIntervalMs, stored::kLongestIntervalMs);
    m_interval->setSingleStep(100);
    m_interval->setSuffix(QStringLiteral(" ms"));
    m_interval->setValue(stored::interval(*m_settings));
    connect(m_interval, &QSpinBox::valueChanged, this,
            [this](int ms) { stored::setInterval(*m_settings, ms); });
    auto *tools = addToolBar(QStringLiteral("读取"));
    tools->setObjectName(QStringLiteral("readTools"));
    tools->setMovable(false);
    tools->addAction(m_readAction);
    tools->addAction(m_watchAction);
    tools->addAction(m_stopAction);
    tools->addWidget(new QLabel(QStringLiteral(" 间隔 "), this));
    tools->addWidget(m_interval);
    auto *lookup = menuBar()->addAction(QStringLiteral("地址查询"));
    lookup->setObjectName(QStringLiteral("地址查询"));
    lookup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // The current row's address, as a double-click looks it up; none without one.
    connect(lookup, &QAction::triggered, this, [this] {
        const QModelIndex current = m_view->currentIndex();
        const bool row = current.isValid() && m_model->hasTable();
        emit lookUpAsked(row ? m_model->lookupAddress(current.row()) : QString(),
                         row ? m_model->setup().settings : ModbusSettings{});
    });
}

void TagTableWindow::createLive() {
    LiveParts parts;
    parts.window = this;
    parts.model = m_model;
    parts.view = m_view;
    parts.columns = m_columns.get();
    parts.messages = &m_messages;
    parts.read = m_readAction;
    parts.watch = m_watchAction;
    parts.stop = m_stopAction;
    parts.log = m_logAction;
    parts.interval = m_interval;
    parts.status = m_liveStatus;
    parts.loading = [this] { return busy(); };
    parts.reconvertSoon = [this] { return m_reconvertPending; };
    parts.link = [this] { return m_givenLink.value_or(stored::link(*m_settings)); };
    parts.tablePath = [this] { return m_path; };
    m_live = new LiveController(std::move(parts), this);
    connect(m_live, &LiveController::watchingChanged, this, &TagTableWindow::watchingChanged);
    connect(m_live, &LiveController::lookupRead, this, &TagTableWindow::lookupRead);
}

void TagTableWindow::createSim() {
    SimParts parts;
    parts.window = this;
    parts.model = m_model;
    parts.status = m_simStatus;
    parts.start = m_simAction;
    parts.stop = m_simStopAction;
    parts.showLive = [this] { m_columns->showLive(); };
    parts.widen = [this] { m_live->widenLiveColumns(); };
    m_sim = new SimController(std::move(parts), this);
    connect(m_simAction, &QAction::triggered, m_sim, &SimController::showDialog);
    connect(m_simStopAction, &QAction::triggered, m_sim, &SimController::stop);
    connect(m_sim, &SimController::servingChanged, this, [this](bool serving) {
        m_view->setEditTriggers(serving
                                    ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
    });
}

void TagTableWindow::readOnce() {
    m_live->readOnce();
}

void TagTableWindow::startWatching() {
    m_live->startWatching();
}

void TagTableWindow::stopReading() {
    m_live->stopReading();
}

bool TagTableWindow::reading() const {
    return m_live->reading();
}

bool TagTableWindow::watching() const {
    return m_live->watching();
}

void TagTableWindow::setLookup(const std::optional<AddressConversion> &conversion) {
    m_live->setLookup(conversion);
}

bool TagTableWindow::startLog(const QString &path) {
    return m_live->startLog(path);
}

void TagTableWindow::stopLog() {
    m_live->stopLog();
}

bool TagTableWindow::logging() const {
    return m_live->logging();
}

TrendWindow *TagTableWindow::showTrend() {
    return m_live->showTrend();
}

void TagTableWindow::tableChanging(bool otherRows) {
    m_live->tableChanging(otherRows);
    m_sim->tableChanging();
}

void TagTableWindow::resumeWatch() {
    m_live->resumeWatch();
}

void TagTableWindow::showTypeMenu(const QPoint &at) {
    const QModelIndex index = m_view->indexAt(at);
    if (!index.isValid()) {
        return;
    }
    const auto types = m_model->typesOf(index.row());
    const bool served = m_sim->serves(m_model->fileRow(index.row()));
    if (types.size() < 2 && !served) {
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("类型"));
    const auto shown = m_model->shownType(index.row());
    for (const DataType type : types) {
        auto *action = menu.addAction(QString::fromUtf8(typeName(type)));
        action->setCheckable(true);
        action->setChecked(shown == type);
        connect(action, &QAction::triggered, this, [this, row = index.row(), type] {
            const std::size_t fileRow = m_model->fileRow(row);
            if (const auto tag = m_model->setType(row, type)) {
                m_live->setType(*tag, type);
            }
            m_sim->setType(fileRow, type);
        });
    }
    if (served) {
        m_sim->addRowActions(menu,
                             index.siblingAtColumn(m_model->resultColumns() + TagTableModel::kLiveValue));
    }
    menu.exec(m_view->viewport()->mapToGlobal(at));
}

ConnectionDialog *TagTableWindow::showConnectionSettings() {
    if (auto *shown = findChild<ConnectionDialog *>(QString(), Qt::FindDirectChildrenOnly)) {
        shown->raise();
        shown->activateWindow();
        return shown;
    }
    auto *dialog = new ConnectionDialog(*m_settings, presentSerialPorts, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_givenLink) {
        dialog->setLinkSettings(*m_givenLink); // the connection in use; accepted, it is saved
        connect(dialog, &QDialog::accepted, this, [this] { m_givenLink.reset(); });
    }
    dialog->open();
    return dialog;
}

void TagTableWindow::closeEvent(QCloseEvent *event) {
    // Closing ends a save: say so, rather than drop it without a word.
    if (!m_savingTo.isEmpty() && !m_messages.confirm(this, words::closeWhileSavingQuestion(m_savingTo))) {
        event->ignore();
        return;
    }
    stopReading();
    m_sim->stop();
    QMainWindow::closeEvent(event);
    emit closed();
}

void TagTableWindow::runJob(std::function<void(WorkControl &)> work, std::function<void()> done) {
    m_job.start(std::move(work), [this, done = std::move(done)] { jobEnded(done); });
    m_jobClock.start();
    m_progressTimer.start();
    m_saveAction->setEnabled(false);
    m_saveAgainAction->setEnabled(false);
}

void TagTableWindow::showProgress() {
    const WorkControl *control = m_job.control();
    if (control == nullptr || m_jobClock.elapsed() < kProgressAfterMs) {
        return;
    }
    const auto total = control->total.load();
    m_progress->setValue(total == 0 ? 0
                                    : static_cast<int>(1000 * std::min(control->done.load(), total) / total));
    m_progress->show();
    m_cancel->show();
}

void TagTableWindow::jobEnded(const std::function<void()> &done) {
    m_progressTimer.stop();
    m_progress->hide();
    m_cancel->hide();
    done();
    m_saveAction->setEnabled(m_model->hasTable());
    m_saveAgainAction->setEnabled(m_model->hasTable());
    if ((m_reconvertPending || m_reorderPending) && !m_refreshTimer.isActive()) {
        m_refreshTimer.start();
    }
}

void TagTableWindow::open(const QString &path, const QString &sheet) {
    if (busy()) {
        return;
    }
    m_sim->tableChanging();
    m_path = path;
    m_sheet.clear();
    m_sheetNote.clear();
    setWindowTitle(tableWindowTitle(path));
    m_status->setText(QStringLiteral("正在读取 %1 …").arg(words::shownName(path)));
    auto table = std::make_shared<LoadedTable>();
    if (const auto kept = stored::tablePlc(*m_settings, path)) {
        const QSignalBlocker quiet(m_plc);
        m_plc->show(kept->family, kept->start, kept->holdOffset);
    }
    const auto plc = m_plc->settings();
    ModbusSettings settings;
    settings.family = m_plc->family();
    if (const auto *given = std::get_if<ModbusSettings>(&plc)) {
        settings = *given;
    }
    // A workbook opens at the sheet shown last, while it still has it.
    const QString remembered = sheet.isEmpty() ? stored::tableSheet(*m_settings, path) : QString();
    runJob(
        [table, path, sheet = (sheet.isEmpty() ? remembered : sheet).toStdString(),
         fallBack = !remembered.isEmpty(), settings](WorkControl &control) {
            table->stamp = stampOf(path);
            const std::string file = path.toStdString();
            const bool workbook = tag_table::looksLikeWorkbook(file);
            // With no sheet chosen, empty first sheets give way to the first that holds a cell.
            const auto firstTable = [&] {
                auto choice = tag_table::chooseXlsxSheet(file);
                table->emptySheets = std::move(choice.emptySheets);
                return readWorkbookCells(file, choice.sheet, control);
            };
            table->read = !workbook       ? readCsvCells(file, control)
                          : sheet.empty() ? firstTable()
                                          : readWorkbookCells(file, sheet, control);
            if (fallBack && table->read.failure == CellsFailure::Workbook &&
                table->read.workbookFault == tag_table::XlsxFault::UnknownSheet) {
                table->read = firstTable();
            }
            if (table->read.failure != CellsFailure::None) {
                return;
            }
            const auto cells = table->cells =
                std::make_shared<const TableCells>(std::move(table->read.cells));
            table->setup.settings = settings;
            table->setup.addressColumn = guessAddressColumn(*cells, settings);
            table->setup.typeColumn =
                tag_table::guessTypeColumn(cells->header(), cells->encoding(), table->setup.addressColumn);
            if (!table->setup.typeColumn) {
                table->setup.typeColumn = guessTypeColumnFromCells(*cells, table->setup.addressColumn);
            }
            control.done = 0;
            table->judged = judgeRows(cells, table->setup, control);
            table->shown = orderRows(cells, table->setup, table->judged, RowOrder{}, control);
            if (control.cancelled) {
                table->read.failure = CellsFailure::Cancelled;
            }
        },
        [this, table] { loaded(table); });
}

void TagTableWindow::loaded(const std::shared_ptr<LoadedTable> &table) {
    showSheets(table->read.sheets);
    if (table->read.failure != CellsFailure::None) {
        m_live->dropResume();
        showFailure(words::loadFailureText(table->read, m_path));
        return;
    }
    m_sheet = table->read.sheet;
    if (!table->emptySheets.empty()) {
        QStringList empty;
        for (const std::string &name : table->emptySheets) {
            empty << QString::fromStdString(name);
        }
        m_sheetNote = QStringLiteral("工作表 %1 是空的，已打开 %2。")
                          .arg(empty.join(QStringLiteral("、")), QString::fromStdString(m_sheet));
    }
    if (!table->read.sheets.empty()) {
        stored::setTableSheet(*m_settings, m_path, QString::fromStdString(m_sheet));
    }
    m_sheetBox->setCurrentIndex(m_sheetBox->findText(QString::fromStdString(m_sheet)));
    stored::addRecentTable(*m_settings, m_path);
    m_stamp = table->stamp;
    const auto &cells = table->cells;
    {
        const QSignalBlocker address(m_addressColumn);
        const QSignalBlocker type(m_typeColumn);
        m_addressColumn->clear();
        m_typeColumn->clear();
        m_typeColumn->addItem(QStringLiteral("无"));
        for (std::size_t column = 0; column < cells->header().size(); ++column) {
            QString name = cellText(cells->header()[column], cells->encoding()).trimmed();
            if (name.isEmpty()) {
                name = QStringLiteral("第 %1 列").arg(column + 1);
            }
            m_addressColumn->addItem(name);
            m_typeColumn->addItem(name);
        }
        m_addressColumn->setCurrentIndex(static_cast<int>(table->setup.addressColumn));
        m_typeColumn->setCurrentIndex(table->setup.typeColumn ? static_cast<int>(*table->setup.typeColumn) + 1
                                                              : 0);
    }
    m_columns->remember();
    m_model->setTable(cells, table->setup, std::move(table->judged), std::move(table->shown));
    m_view->resizeColumnsToContents();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_view->setColumnWidth(column, std::min(m_view->columnWidth(column), 360));
    }
    arrangeColumns();
    showCounts();
    if (m_watchWhenOpened) {
        m_watchWhenOpened = false;
        startWatching();
    }
    resumeWatch();
    // Changes made while it was read apply now.
    if (m_reorderPending || m_sortColumn || !m_filter->text().isEmpty() || m_errorsOnly->isChecked()) {
        m_reorderPending = true;
    }
}

// Another sheet may hold the tags, so even a sheet that failed offers the rest.
void TagTableWindow::showSheets(const std::vector<std::string> &sheets) {
    m_sheetBox->clear();
    for (const std::string &sheet : sheets) {
        m_sheetBox->addItem(QString::fromStdString(sheet));
    }
    m_sheetBox->setCurrentIndex(-1);
    m_sheetBox->setVisible(sheets.size() > 1);
    m_sheetLabel->setVisible(sheets.size() > 1);
}

std::optional<TableSetup> TagTableWindow::setupFromControls() const {
    const auto plc = m_plc->settings();
    const auto *settings = std::get_if<ModbusSettings>(&plc);
    if (settings == nullptr || m_addressColumn->currentIndex() < 0) {
        return std::nullopt;
    }
    TableSetup setup;
    setup.settings = *settings;
    setup.addressColumn = static_cast<std::size_t>(m_addressColumn->currentIndex());
    if (m_typeColumn->currentIndex() > 0) {
        setup.typeColumn = static_cast<std::size_t>(m_typeColumn->currentIndex() - 1);
    }
    return setup;
}

RowOrder TagTableWindow::orderFromControls() const {
    RowOrder order;
    order.sortColumn = m_sortColumn;
    order.descending = m_sortOrder == Qt::DescendingOrder;
    order.filter = m_filter->text();
    order.errorsOnly = m_errorsOnly->isChecked();
    return order;
}

void TagTableWindow::refreshSoon(bool reconvert) {
    if (reconvert) {
        tableChanging(false);
    }
    m_reconvertPending = m_reconvertPending || reconvert;
    m_reorderPending = true;
    if (!busy()) {
        m_refreshTimer.start();
    }
}

void TagTableWindow::reconvert() {
    if (!m_model->hasTable()) {
        m_reconvertPending = m_reorderPending = false;
        return;
    }
    const auto setup = setupFromControls();
    if (!setup) {
        m_status->setText(QStringLiteral("通讯起始地址应为 V 字节号，例如 0 或 VB100"));
        m_reconvertPending = m_reorderPending = false;
        m_live->dropResume();
        return;
    }
    m_reconvertPending = m_reorderPending = false;
    auto cells = m_model->cells();
    auto result = std::make_shared<std::pair<std::vector<std::uint8_t>, std::vector<std::uint32_t>>>();
    const RowOrder order = orderFromControls();
    m_status->setText(QStringLiteral("正在转换 …"));
    runJob(
        [cells, setup = *setup, order, result](WorkControl &control) {
            result->first = judgeRows(cells, setup, control);
            control.done = 0;
            result->second = orderRows(cells, setup, result->first, order, control);
        },
        [this, cells, setup = *setup, result] {
            if (m_job.cancelled()) {
                showCounts();
                return;
            }
            m_columns->remember();
            m_model->setTable(cells, setup, std::move(result->first), std::move(result->second));
            arrangeColumns();
            showCounts();
            resumeWatch();
        });
}

// The name and address frozen at the left, and the widths kept for this file and sheet.
void TagTableWindow::arrangeColumns() {
    const TableSetup &setup = m_model->setup();
    ColumnLayout::Columns columns;
    columns.address = static_cast<int>(setup.addressColumn);
    if (const auto name = m_model->nameColumn()) {
        columns.name = static_cast<int>(*name);
    }
    columns.liveFirst = m_model->resultColumns();
    columns.liveCount = TagTableModel::kLiveColumns;
    const QString key = QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath()) + QLatin1Char('\t') +
                        QString::fromStdString(m_sheet);
    m_columns->tableShown(key, columns);
}

void TagTableWindow::reorder() {
    m_reorderPending = false;
    if (!m_model->hasTable()) {
        return;
    }
    auto cells = m_model->cells();
    const TableSetup setup = m_model->setup();
    const auto judged = std::make_shared<const std::vector<std::uint8_t>>(m_model->judged());
    const RowOrder order = orderFromControls();
    auto shown = std::make_shared<std::vector<std::uint32_t>>();
    runJob([cells, setup, judged, order,
            shown](WorkControl &control) { *shown = orderRows(cells, setup, *judged, order, control); },
           [this, shown] {
               if (!m_job.cancelled()) {
                   showOrder(std::move(*shown));
               }
               showCounts();
           });
}

// The rows in their new order: the selection and the current row stay on
// their rows, and the view on the current row, or where it was without one.
void TagTableWindow::showOrder(std::vector<std::uint32_t> shown) {
    QScrollBar *scroll = m_view->verticalScrollBar();
    const int scrolled = scroll->value();
    m_model->setShown(std::move(shown));
    if (const QModelIndex current = m_view->currentIndex(); current.isValid()) {
        m_view->scrollTo(current);
    } else {
        scroll->setValue(scrolled);
    }
}

void TagTableWindow::showCounts() {
    const auto counts = m_model->counts();
    QString text = m_sheetNote + QStringLiteral("共 %1 行，已转换 %2，警告 %3，错误 %4")
                                     .arg(counts.rows)
                                     .arg(counts.converted)
                                     .arg(counts.warnings)
                                     .arg(counts.errors);
    if (static_cast<std::size_t>(m_model->rowCount()) != counts.rows) {
        text += QStringLiteral("；显示 %1 行").arg(m_model->rowCount());
    }
    m_status->setText(text);
    m_status->setStyleSheet({});
}

void TagTableWindow::showFailure(const QString &text) {
    m_model->clear();
    m_status->setText(text);
    m_status->setStyleSheet(QStringLiteral("color: #b00000"));
}

void TagTableWindow::copySelection() {
    if (!m_model->hasTable()) {
        return;
    }
    std::vector<int> rows;
    for (const QModelIndex &index : m_view->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    if (rows.empty()) {
        return;
    }
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(m_model->rowsText(rows));
}

void TagTableWindow::saveChosen() {
    if (!m_model->hasTable() || busy()) {
        return;
    }
    QStringList filters;
    for (const SaveChoice &choice : kSaveChoices) {
        filters << QString::fromUtf8(choice.filter);
    }
    const QString suggested =
        QFileInfo(m_path).dir().filePath(QFileInfo(m_path).completeBaseName() + QStringLiteral("_modbus") +
                                         QString::fromUtf8(kSaveChoices[0].suffix));
    QString chosen;
    const QString target = QFileDialog::getSaveFileName(this, QStringLiteral("另存为"), suggested,
                                                        filters.join(QStringLiteral(";;")), &chosen);
    if (target.isEmpty()) {
        return;
    }
    // The filter chosen decides, unless the name's own suffix is another's:
    // then the first choice with that suffix.
    const SaveChoice *format = &kSaveChoices[0];
    for (const SaveChoice &choice : kSaveChoices) {
        format = chosen == QString::fromUtf8(choice.filter) ? &choice : format;
    }
    if (!target.endsWith(QString::fromUtf8(format->suffix), Qt::CaseInsensitive)) {
        for (auto choice = std::rbegin(kSaveChoices); choice != std::rend(kSaveChoices); ++choice) {
            format =
                target.endsWith(QString::fromUtf8(choice->suffix), Qt::CaseInsensitive) ? &*choice : format;
        }
    }
    saveAs(target, format->format);
}

void TagTableWindow::saveAs(const QString &target, SaveFormat format) {
    if (!m_model->hasTable() || busy()) {
        return;
    }
    // A workbook saved as a workbook is kept whole: its copy gains the results.
    const bool own = tag_table::sameFile(target.toStdString(), m_path.toStdString());
    bool kept = false;
    // Gone, the table is saved as the window holds it; a workbook cannot be kept whole then.
    const bool gone = !QFileInfo::exists(m_path);
    if (format == SaveFormat::Xlsx && gone && !m_sheet.empty() &&
        !m_messages.confirm(this, words::sourceGoneQuestion(m_path, target))) {
        return;
    }
    if (format == SaveFormat::Xlsx && !gone && tag_table::looksLikeWorkbook(m_path.toStdString())) {
        const auto check = tag_table::checkKeptWorkbook(m_path.toStdString(), m_sheet);
        kept = check.fault == tag_table::KeptFault::None || check.fault == tag_table::KeptFault::Unreadable;
        if (!kept && own) {
            m_messages.showInfo(this, words::notKeptInPlaceText(target, check.fault));
            return;
        }
        if (!kept && !m_messages.confirm(this, words::notKeptQuestion(m_path, check.fault, target))) {
            return;
        }
        if (kept && own) {
            const QString sheet = QString::fromStdString(check.sheet.empty() ? m_sheet : check.sheet);
            if (!m_messages.confirm(this,
                                    words::keepInPlaceQuestion(target, sheet, tag_table::kColumns.size()))) {
                return;
            }
        }
    }
    if (own && !kept && !m_messages.confirm(this, words::overwriteQuestion(target))) {
        return;
    }
    const auto changed =
        format != SaveFormat::Xlsx ? m_model->excelChangedRows() : decltype(m_model->excelChangedRows()){};
    if (!changed.empty() &&
        !m_messages.confirm(this, words::excelChangesQuestion(*m_model->cells(), changed))) {
        return;
    }
    const auto outcome = std::make_shared<SaveOutcome>();
    const tag_table::TagTableOptions options = m_model->options();
    const ModbusSettings settings = m_model->setup().settings;
    m_status->setText(QStringLiteral("正在保存 %1 …").arg(words::shownName(target)));
    m_savingTo = target;
    m_lastSave = target;
    m_lastSaveFormat = format;
    runJob(
        [outcome, source = m_path, sheet = m_sheet, stamp = m_stamp, options, settings,
         &wording = m_savedHeadings, target, format, kept, held = m_model->cells()](WorkControl &control) {
            *outcome = kept ? saveKeptXlsx(source, sheet, stamp, options, settings, wording, target, control)
                       : format == SaveFormat::Xlsx
                           ? saveConvertedXlsx(source, sheet, stamp, options, settings, wording, target,
                                               control, held.get())
                           : saveConvertedCsv(source, sheet, stamp, options, settings, wording, target,
                                              control, format == SaveFormat::CsvBom, held.get());
        },
        [this, outcome, target] { saved(*outcome, target); });
}

void TagTableWindow::saved(const SaveOutcome &outcome, const QString &target) {
    m_savingTo.clear();
    showCounts();
    if (outcome.failure == SaveFailure::None) {
        // Saved over itself, the table as it now is on disk is the one to save again.
        if (tag_table::sameFile(target.toStdString(), m_path.toStdString())) {
            m_stamp = stampOf(m_path);
        }
        m_status->setText(m_status->text() + words::savedNote(target));
        if (outcome.garbledInExcel && !m_toldOfGarbledCsv) {
            m_toldOfGarbledCsv = true;
            // Named as the save dialog names the choice, without its pattern.
            const QString choice =
                QString::fromUtf8(kSaveChoices[2].filter).section(QStringLiteral(" ("), 0, 0);
            m_messages.showInfo(this, words::garbledCsvNote(choice));
        }
    } else if (outcome.failure == SaveFailure::Cancelled) {
        m_status->setText(m_status->text() + words::saveCancelledNote(target));
    } else {
        m_messages.showInfo(this, words::saveFailureText(outcome, m_path, target));
    }
}

} // namespace tarnovel
