// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/sim_controller.h"

#include "live_read/local_time.h"
#include "live_read/value_text.h"
#include "plc_sim/value_encoding.h"
#include "tag_table/table_columns.h"
#include "windows/table/sim_wording.h"
#include "windows/table/table_cells.h"
#include "windows/table/tag_table_model.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace tarnovel {
namespace {

// A register or bit of a table, as one key.
std::uint32_t placeKey(ModbusTable table, std::int64_t offset) {
    return static_cast<std::uint32_t>(tableDigit(table)) << 17U |
           static_cast<std::uint32_t>(offset & 0x1FFFF);
}

// The value or generator a text gives for `type`, or why it gives none.
std::variant<sim::ValueSource, QString> sourceOf(const QString &text, DataType type) {
    auto source = sim::parseValueSource(text.toStdString(), type);
    if (const auto *failure = std::get_if<sim::SourceFailure>(&source)) {
        const auto *generator = std::get_if<sim::GeneratorFailure>(failure);
        return generator ? words::generatorFailure(*generator, text)
                         : words::valueFailure(std::get<sim::ValueFailure>(*failure), type, text);
    }
    return std::get<sim::ValueSource>(std::move(source));
}

} // namespace

SimController::SimController(SimParts parts, QObject *parent) : QObject(parent), m_parts(std::move(parts)) {
    m_look.setInterval(kLookMs);
    connect(&m_look, &QTimer::timeout, this, &SimController::look);
    m_parts.status->hide();
    m_parts.stop->setEnabled(false);
}

SimController::~SimController() {
    m_server.reset();
}

SimDialog *SimController::showDialog() {
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return m_dialog;
    }
    if (!m_parts.model->hasTable()) {
        return nullptr;
    }
    // The family's whole ranges, with the table's own holding area.
    const ModbusSettings &settings = m_parts.model->setup().settings;
    SimChoice defaults;
    defaults.setup = sim::defaultSetup(settings);
    if (!hasHoldArea(settings)) {
        defaults.setup.maxHold = 0; // an S7-1200/1500 table with no MB_HOLD_REG: I, Q and IW only
    }
    m_dialog = new SimDialog(
        defaults, [this](const SimChoice &choice) { return start(choice); }, m_parts.window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->open();
    return m_dialog;
}

QString SimController::start(const SimChoice &choice) {
    stop();
    if (!m_parts.model->hasTable()) {
        return {};
    }
    if (const auto failure = sim::checkSetup(choice.setup)) {
        return words::setupFailure(*failure, choice.setup);
    }
    auto slave = std::make_unique<sim::SimSlave>(choice.setup);
    const ModbusSettings &settings = choice.setup.address;
    const auto &cells = m_parts.model->cells();
    const TableSetup &table = m_parts.model->setup();
    const auto values = tag_table::guessValueColumn(cells->header(), cells->encoding(), table.addressColumn,
                                                    table.typeColumn);
    std::vector<Row> rows;
    std::vector<std::pair<std::size_t, QString>> notes;
    std::size_t badValues = 0;
    for (const LiveTag &converted : m_parts.model->convertedRows()) {
        // From the PLC address, with the type shown: a VD without one is served as the slave's own.
        const auto tag = sim::tagAt(plcText(converted.conversion.plc, settings.family), converted.type,
                                    std::uint64_t{0}, settings);
        if (failureOf(tag) != nullptr) {
            continue;
        }
        Row row{converted.row, std::get<sim::SimTag>(tag), std::nullopt, std::nullopt, true};
        if (const auto exception = slave->reachable(row.tag)) {
            row.reachable = false;
            notes.emplace_back(row.fileRow,
                               words::unreachable(*exception, row.tag.conversion.location.table));
        } else if (values && *values < cells->cellCount(converted.row)) {
            const QString text = cellText(cells->cell(converted.row, *values), cells->encoding()).trimmed();
            if (!text.isEmpty()) {
                auto source = sourceOf(text, row.tag.type);
                if (const auto *refused = std::get_if<QString>(&source)) {
                    notes.emplace_back(row.fileRow, *refused);
                    ++badValues;
                } else {
                    row.tag.source = std::get<sim::ValueSource>(source);
                    slave->set(row.tag);
                    if (const auto *generator = std::get_if<sim::Generator>(&row.tag.source)) {
                        row.generator = *generator;
                        notes.emplace_back(row.fileRow, words::generatorNote(*generator));
                    }
                }
            }
        }
        rows.push_back(std::move(row));
    }
    auto server = std::make_unique<sim::SimServer>(*slave, sim::ServeOptions{});
    const auto listening = server->startTcp(plc::TcpTarget{choice.host, std::to_string(choice.port)});
    if (const auto *error = std::get_if<sim::ServeError>(&listening)) {
        return words::serveFailure(*error, QString::fromStdString(choice.host), choice.port);
    }
    m_listening = QString::fromStdString(std::get<std::string>(listening));
    m_slave = std::move(slave);
    m_server = std::move(server);
    m_rows = std::move(rows);
    indexRows();
    m_badValues = badValues > 0 ? words::badValuesNote(badValues) : QString();
    m_note.clear();
    m_perSecond = 0;
    m_rateFrom = 0;
    m_rateClock.start();
    m_parts.model->startSim([this](std::size_t fileRow, const QString &text) { return edit(fileRow, text); });
    for (const auto &[fileRow, note] : notes) {
        m_parts.model->showSimNote(fileRow, note);
    }
    m_looks = 0;
    m_parts.showLive();
    findMoving();
    showValues();
    m_parts.widen();
    showStatus();
    m_parts.status->setStyleSheet({});
    m_parts.status->show();
    m_parts.start->setEnabled(false);
    m_parts.stop->setEnabled(true);
    m_look.start();
    emit servingChanged(true);
    return {};
}

void SimController::indexRows() {
    m_rowOf.clear();
    m_rowsAt.clear();
    for (std::size_t at = 0; at < m_rows.size(); ++at) {
        const ModbusLocation &place = m_rows[at].tag.conversion.location;
        m_rowOf.emplace(m_rows[at].fileRow, at);
        if (!m_rows[at].reachable) {
            continue; // no master reaches it to write
        }
        for (std::int64_t offset = place.offset; offset < place.offset + place.count; ++offset) {
            m_rowsAt.emplace(placeKey(place.table, offset), at);
        }
    }
}

void SimController::stop() {
    if (!m_server) {
        return;
    }
    ended(words::stoppedText());
}

void SimController::tableChanging() {
    if (m_server) {
        ended(words::stoppedForTableText());
    }
}

void SimController::ended(const QString &text) {
    m_look.stop();
    m_server.reset(); // joins the serving thread within 0.5 s
    m_slave.reset();
    m_rows.clear();
    m_rowOf.clear();
    m_rowsAt.clear();
    m_moving.clear();
    m_parts.model->stopSim();
    m_parts.status->setText(text);
    m_parts.start->setEnabled(true);
    m_parts.stop->setEnabled(false);
    emit servingChanged(false);
}

std::optional<sim::Generator> SimController::generatorOf(std::size_t fileRow) const {
    const auto row = m_rowOf.find(fileRow);
    return row != m_rowOf.end() ? m_rows[row->second].generator : std::nullopt;
}

QString SimController::edit(std::size_t fileRow, const QString &text) {
    const auto found = m_rowOf.find(fileRow);
    if (found == m_rowOf.end() || !m_slave) {
        return {};
    }
    Row &row = m_rows[found->second];
    auto source = sourceOf(text, row.tag.type);
    if (const auto *refused = std::get_if<QString>(&source)) {
        m_note = QStringLiteral("；") + *refused;
        m_noteIsRefusal = true;
        showStatus();
        return *refused;
    }
    sim::SimTag tag = row.tag;
    tag.source = std::get<sim::ValueSource>(source);
    if (!m_slave->set(tag)) {
        return words::unreachable(sim::SlaveException::IllegalAddress, tag.conversion.location.table);
    }
    row.tag = tag;
    const auto *generator = std::get_if<sim::Generator>(&tag.source);
    row.generator = generator != nullptr ? std::optional(*generator) : std::nullopt;
    m_parts.model->showSimNote(fileRow, generator != nullptr ? words::generatorNote(*generator) : QString());
    findMoving();
    showValues(); // also of the rows that share its registers
    if (m_noteIsRefusal) {
        m_note.clear(); // an earlier refusal, mended by this edit
        showStatus();
    }
    return {};
}

void SimController::addRowActions(QMenu &menu, const QModelIndex &value) {
    const std::size_t fileRow = m_parts.model->fileRow(value.row());
    const auto current = generatorOf(fileRow);
    menu.addSeparator();
    QMenu *generators = menu.addMenu(QStringLiteral("生成器"));
    generators->setObjectName(QStringLiteral("生成器"));
    auto *constant = generators->addAction(QStringLiteral("常数…"));
    constant->setCheckable(true);
    constant->setChecked(!current);
    connect(constant, &QAction::triggered, this, [this, value] {
        askText(value, QStringLiteral("常数"), words::constantPrompt(m_parts.model->shownType(value.row())),
                value.data(Qt::EditRole).toString());
    });
    for (const sim::Wave wave : {sim::Wave::Ramp, sim::Wave::Sine, sim::Wave::Toggle, sim::Wave::Count}) {
        auto *action = generators->addAction(words::waveName(wave) + QStringLiteral("…"));
        action->setCheckable(true);
        action->setChecked(current && current->wave == wave);
        const QString text = QString::fromStdString(
            current && current->wave == wave ? sim::generatorText(*current) : words::waveExample(wave));
        connect(action, &QAction::triggered, this, [this, value, wave, text] {
            askText(value, words::waveName(wave), words::wavePrompt(wave), text);
        });
    }
}

void SimController::askText(const QModelIndex &value, const QString &title, const QString &prompt,
                            const QString &text) {
    auto *input = new QInputDialog(m_parts.window);
    input->setAttribute(Qt::WA_DeleteOnClose);
    input->setObjectName(QStringLiteral("模拟数值"));
    input->setWindowTitle(title);
    input->setLabelText(prompt);
    input->setTextValue(text);
    connect(input, &QInputDialog::textValueSelected, this,
            [this, cell = QPersistentModelIndex(value)](const QString &typed) {
                if (cell.isValid()) {
                    m_parts.model->setData(cell, typed, Qt::EditRole);
                }
            });
    input->open();
}

void SimController::setType(std::size_t fileRow, DataType type) {
    const auto found = m_rowOf.find(fileRow);
    if (found == m_rowOf.end() || !m_slave) {
        return;
    }
    Row &row = m_rows[found->second];
    const ModbusSettings &settings = m_slave->setup().address;
    const auto tag =
        sim::tagAt(plcText(row.tag.conversion.plc, settings.family), type, std::uint64_t{0}, settings);
    if (failureOf(tag) != nullptr) {
        return;
    }
    row.tag.conversion = std::get<sim::SimTag>(tag).conversion;
    row.tag.type = type;
    // A generator goes on in the new type; a value stays as the bits it is.
    if (row.generator) {
        row.tag.source = *row.generator;
        m_slave->set(row.tag);
    }
    row.shown.reset();
    indexRows(); // a span of another length
    findMoving();
    showValues();
}

void SimController::look() {
    for (const sim::ConnectionEvent &event : m_server->takeConnectionEvents()) {
        if (event.kind == sim::ConnectionEventKind::RefusedPastLimit) {
            m_note = words::refusedClientNote(event);
            m_noteIsRefusal = false;
        } else if (event.kind == sim::ConnectionEventKind::OtherUnit) {
            m_note = words::otherUnitNote(event, m_slave->setup().unit);
            m_noteIsRefusal = false;
        }
    }
    // Only what moved: the rows written, and the rows generators move.
    std::vector<std::size_t> changed = showWrites();
    const bool written = !changed.empty();
    changed.insert(changed.end(), m_moving.begin(), m_moving.end());
    showValues(changed);
    ++m_looks;
    // Every row now and then, in case writes came faster than they are kept.
    if (m_looks % 20 == 0) {
        showValues();
    }
    // Moving values grow, and a write brings its time: the columns follow,
    // for the first seconds and then now and then.
    if (written || m_looks <= 8 || m_looks % 40 == 0) {
        m_parts.widen();
    }
    showStatus();
}

void SimController::showValues() {
    std::vector<std::size_t> all(m_rows.size());
    for (std::size_t at = 0; at < all.size(); ++at) {
        all[at] = at;
    }
    showValues(all);
}

void SimController::showValues(const std::vector<std::size_t> &rows) {
    std::vector<TagTableModel::SimValue> changed;
    for (const std::size_t at : rows) {
        Row &row = m_rows[at];
        if (!row.reachable) {
            continue;
        }
        const std::uint64_t bits = m_slave->valueOf(row.tag);
        if (row.shown != bits) {
            row.shown = bits;
            changed.push_back({row.fileRow, QString::fromStdString(live::typedText(row.tag.type, bits))});
        }
    }
    if (!changed.empty()) {
        m_parts.model->showSimValues(changed);
    }
}

// The rows a generator moves: its own, and every row that shares a register
// or bit with it.
void SimController::findMoving() {
    m_moving.clear();
    for (const Row &row : m_rows) {
        if (!row.generator || !row.reachable) {
            continue;
        }
        const ModbusLocation &place = row.tag.conversion.location;
        for (std::int64_t offset = place.offset; offset < place.offset + place.count; ++offset) {
            const auto [first, last] = m_rowsAt.equal_range(placeKey(place.table, offset));
            for (auto shared = first; shared != last; ++shared) {
                m_moving.push_back(shared->second);
            }
        }
    }
    std::sort(m_moving.begin(), m_moving.end());
    m_moving.erase(std::unique(m_moving.begin(), m_moving.end()), m_moving.end());
}

std::vector<std::size_t> SimController::showWrites() {
    std::vector<std::size_t> written;
    bool stopped = false;
    for (const sim::ReceivedWrite &write : m_slave->takeWrites()) {
        std::vector<std::size_t> rows;
        for (std::size_t at = 0; at < write.values.size(); ++at) {
            const auto [first, last] =
                m_rowsAt.equal_range(placeKey(write.table, write.offset + static_cast<std::int64_t>(at)));
            for (auto row = first; row != last; ++row) {
                rows.push_back(row->second);
            }
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        if (rows.empty()) {
            m_note = words::strayWriteNote(write, m_slave->setup().address);
            m_noteIsRefusal = false;
            continue;
        }
        const QString time = QString::fromStdString(live::isoLocalTime(write.time));
        const QString note = words::writtenNote(write);
        for (const std::size_t at : rows) {
            // A master's write stops the generator there.
            stopped = stopped || m_rows[at].generator.has_value();
            m_rows[at].generator.reset();
            m_parts.model->showSimWrite(m_rows[at].fileRow, time, note);
        }
        written.insert(written.end(), rows.begin(), rows.end());
    }
    if (stopped) {
        findMoving();
    }
    return written;
}

void SimController::showStatus() {
    const sim::ServerStats stats = m_server->stats();
    // Requests a second over the last second or so: steady enough to read.
    if (const qint64 elapsed = m_rateClock.elapsed(); elapsed >= 1000) {
        m_perSecond = (stats.requests - m_rateFrom) * 1000 / static_cast<std::uint64_t>(elapsed);
        m_rateFrom = stats.requests;
        m_rateClock.restart();
    }
    m_parts.status->setText(
        words::servingText(QString::fromStdString(stats.listening), stats.clients, m_perSecond) +
        m_badValues + m_note);
}

} // namespace tarnovel
