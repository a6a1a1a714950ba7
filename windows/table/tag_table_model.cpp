// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/tag_table_model.h"

#include "live_read/local_time.h"
#include "live_read/value_text.h"
#include "windows/common/location_words.h"
#include "windows/table/link_wording.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace tarnovel {
namespace {

const QColor kErrorBackground(255, 200, 200);
const QColor kWarningBackground(255, 224, 150);
const QColor kChangedBackground(255, 255, 160);
const QColor kWrittenBackground(180, 220, 255); // a master wrote it, until the row is edited
constexpr std::array<const char *, TagTableModel::kLiveColumns> kLiveHeadings = {"类型", "数值", "时间",
                                                                                 "读取错误"};

// The bits only: the same bits shown as another type are no change in the PLC.
bool sameValue(const std::optional<live::TagReading> &before, const live::TagReading &now) {
    return before && before->value.has_value() == now.value.has_value() &&
           (!now.value || before->value->bits == now.value->bits);
}

// A cell on one line of tab-separated text.
QString flat(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

TagTableModel::TagTableModel() {
    m_clock.start();
    m_changeTimer.setSingleShot(true);
    connect(&m_changeTimer, &QTimer::timeout, this, &TagTableModel::changeMarksEnded);
}

void TagTableModel::setTable(std::shared_ptr<const TableCells> cells, const TableSetup &setup,
                             std::vector<std::uint8_t> judged, std::vector<std::uint32_t> shown) {
    beginResetModel();
    m_cells = std::move(cells);
    ++m_generation;
    m_setup = setup;
    m_nameColumn = guessNameColumn(*m_cells, setup.addressColumn, setup.typeColumn);
    m_texts = std::make_unique<TableRowTexts>(m_cells, setup);
    m_judged = std::move(judged);
    m_shown = std::move(shown);
    m_shownAt.clear();
    m_counts = {};
    forgetLive(); // rows converted anew are other tags
    for (const std::uint8_t judged : m_judged) {
        switch (statusOf(judged)) {
        case RowStatus::Converted:
            ++m_counts.converted;
            break;
        case RowStatus::Warning:
            ++m_counts.converted;
            ++m_counts.warnings;
            break;
        case RowStatus::Error:
            ++m_counts.errors;
            break;
        case RowStatus::Blank:
        case RowStatus::Empty:
            continue;
        }
        ++m_counts.rows;
    }
    endResetModel();
}

// A layout change, not a reset: a view keeps its selection and its current
// row wherever their file rows are still shown.
void TagTableModel::setShown(std::vector<std::uint32_t> shown) {
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> fileRows;
    fileRows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex &index : before) {
        fileRows.push_back(m_shown[static_cast<std::size_t>(index.row())]);
    }
    m_shown = std::move(shown);
    m_shownAt.clear();
    std::unordered_map<std::uint32_t, int> shownAt;
    shownAt.reserve(fileRows.size());
    for (const std::uint32_t row : fileRows) {
        shownAt.emplace(row, -1);
    }
    for (std::size_t at = 0; at < m_shown.size(); ++at) {
        if (const auto found = shownAt.find(m_shown[at]); found != shownAt.end()) {
            found->second = static_cast<int>(at);
        }
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = shownAt.at(fileRows[static_cast<std::size_t>(i)]);
        after.push_back(row < 0 ? QModelIndex() : createIndex(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TagTableModel::clear() {
    beginResetModel();
    m_cells.reset();
    ++m_generation;
    m_texts.reset();
    m_judged.clear();
    m_shown.clear();
    m_shownAt.clear();
    m_counts = {};
    forgetLive();
    endResetModel();
}

std::vector<std::size_t> TagTableModel::excelChangedRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < m_judged.size(); ++row) {
        if ((m_judged[row] & kExcelChanges) != 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

QString TagTableModel::lookupAddress(int shownRow) const {
    return m_texts->lookupAddress(fileRow(shownRow));
}

QString TagTableModel::tagName(int shownRow) const {
    const std::size_t row = fileRow(shownRow);
    if (m_nameColumn && *m_nameColumn < m_cells->cellCount(row)) {
        const QString text = cellText(m_cells->cell(row, *m_nameColumn), m_cells->encoding()).trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    for (std::size_t column = 0; column < m_cells->cellCount(row); ++column) {
        if (column == m_setup.addressColumn || column == m_setup.typeColumn) {
            continue;
        }
        const QString name = cellText(m_cells->cell(row, column), m_cells->encoding()).trimmed();
        if (!name.isEmpty()) {
            return name;
        }
    }
    return {};
}

std::optional<double> TagTableModel::plotValue(std::size_t fileRow) const {
    const auto tag = m_liveOf.find(fileRow);
    if (tag == m_liveOf.end()) {
        return std::nullopt;
    }
    const auto &reading = m_live[tag->second].reading;
    return reading && reading->value ? live::plotValue(*reading->value) : std::nullopt;
}

std::optional<DataType> TagTableModel::readType(std::size_t fileRow) const {
    const auto tag = m_liveOf.find(fileRow);
    if (tag == m_liveOf.end()) {
        return std::nullopt;
    }
    const auto &reading = m_live[tag->second].reading;
    return reading && reading->value ? reading->value->type : std::nullopt;
}

QString TagTableModel::rowsText(const std::vector<int> &shownRows) const {
    QStringList headings;
    for (int column = 0; column < columnCount(); ++column) {
        headings << flat(headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    QString text = headings.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const int row : shownRows) {
        for (int column = 0; column < columnCount(); ++column) {
            if (column > 0) {
                text += QLatin1Char('\t');
            }
            text += flat(this->text(fileRow(row), column));
        }
        text += QLatin1Char('\n');
    }
    return text;
}

int TagTableModel::resultColumns() const {
    return m_texts ? static_cast<int>(m_texts->columnCount()) : 0;
}

QString TagTableModel::text(std::size_t fileRow, int column) const {
    return column < resultColumns() ? m_texts->text(fileRow, static_cast<std::size_t>(column))
                                    : liveText(fileRow, column - resultColumns());
}

std::optional<DataType> TagTableModel::typeOfRow(std::size_t fileRow,
                                                 const AddressConversion &conversion) const {
    if (const auto chosen = m_chosenTypes.find(fileRow); chosen != m_chosenTypes.end()) {
        return chosen->second;
    }
    if (const auto own = m_texts->type(fileRow)) {
        return own;
    }
    return naturalType(conversion.plc.area);
}

QString TagTableModel::liveText(std::size_t fileRow, int column) const {
    if (column == kLiveType) {
        const auto &conversion = m_texts->conversion(fileRow);
        const auto type = conversion ? typeOfRow(fileRow, *conversion) : std::nullopt;
        return type ? QString::fromUtf8(typeName(*type)) : QString();
    }
    const auto tag = m_liveOf.find(fileRow);
    if (tag == m_liveOf.end() || !m_live[tag->second].reading) {
        return {};
    }
    const live::TagReading &reading = *m_live[tag->second].reading;
    switch (column) {
    case kLiveValue:
        return reading.value ? QString::fromStdString(live::valueText(*reading.value)) : QString();
    case kLiveTime:
        return QString::fromStdString(live::isoLocalTime(reading.at));
    case kLiveError:
        return words::notRead(reading, m_liveTags[tag->second].conversion.location.table, m_link);
    default:
        break;
    }
    return {};
}

void TagTableModel::forgetLive() {
    m_chosenTypes.clear();
    m_liveTags.clear();
    m_live.clear();
    m_liveOf.clear();
    m_reading = false;
    m_simEdit = {};
    m_sim.clear();
}

std::vector<LiveTag> TagTableModel::convertedRows() const {
    std::vector<LiveTag> tags;
    for (std::size_t row = 0; row < m_judged.size(); ++row) {
        const RowStatus status = statusOf(m_judged[row]);
        if (status != RowStatus::Converted && status != RowStatus::Warning) {
            continue;
        }
        const auto &conversion = m_texts->conversion(row);
        if (!conversion) {
            continue;
        }
        tags.push_back({row, *conversion, typeOfRow(row, *conversion), m_texts->input(row)});
    }
    return tags;
}

std::vector<LiveTag> TagTableModel::startLive(const plc::LinkSettings &link) {
    std::vector<LiveTag> tags = convertedRows();
    std::vector<LiveCell> cells;
    std::unordered_map<std::size_t, std::size_t> tagOf;
    for (const LiveTag &tag : tags) {
        tagOf.emplace(tag.row, cells.size());
        const auto before = m_liveOf.find(tag.row);
        cells.push_back(before != m_liveOf.end() ? m_live[before->second] : LiveCell{});
    }
    m_reading = !tags.empty();
    m_link = link;
    m_liveTags = tags;
    m_live = std::move(cells);
    m_liveOf = std::move(tagOf);
    return tags;
}

void TagTableModel::showRound(const LiveRound &round) {
    if (round.generation != m_generation || round.readings.size() != m_live.size()) {
        return; // a round of a read whose rows have been converted anew since
    }
    const qint64 now = m_clock.elapsed();
    bool changed = false;
    // The columns whose text changed in some row: the others are not redrawn.
    bool valueShown = false;
    bool timeShown = false;
    bool errorShown = false;
    for (std::size_t tag = 0; tag < m_live.size(); ++tag) {
        LiveCell &cell = m_live[tag];
        const live::TagReading &reading = round.readings[tag];
        // The first value a row gets is no change.
        if (cell.reading && reading.value && !sameValue(cell.reading, reading)) {
            cell.changedAt = now;
            changed = true;
        }
        valueShown = valueShown || !sameValue(cell.reading, reading);
        timeShown = timeShown || !cell.reading || cell.reading->at != reading.at;
        errorShown = errorShown || !cell.reading || cell.reading->why != reading.why ||
                     cell.reading->failure != reading.failure;
        cell.reading = reading;
    }
    if (changed) {
        m_changeTimer.start(kChangeShownMs);
    }
    for (const auto &[column, shown] : {std::pair{kLiveValue, valueShown}, std::pair{kLiveTime, timeShown},
                                        std::pair{kLiveError, errorShown}}) {
        if (shown && rowCount() > 0) {
            emit dataChanged(index(0, resultColumns() + column),
                             index(rowCount() - 1, resultColumns() + column));
        }
    }
}

void TagTableModel::liveEnded() {
    m_reading = false;
    if (simulating() && rowCount() > 0) {
        emit dataChanged(index(0, resultColumns() + kLiveValue),
                         index(rowCount() - 1, resultColumns() + kLiveError));
    }
}

void TagTableModel::startSim(SimEdit edit) {
    m_simEdit = std::move(edit);
    m_sim.clear();
    if (rowCount() > 0) {
        emit dataChanged(index(0, resultColumns() + kLiveValue),
                         index(rowCount() - 1, resultColumns() + kLiveError));
    }
}

void TagTableModel::stopSim() {
    m_simEdit = {};
    m_sim.clear();
    if (rowCount() > 0) {
        emit dataChanged(index(0, resultColumns() + kLiveValue),
                         index(rowCount() - 1, resultColumns() + kLiveError));
    }
}

bool TagTableModel::simShown(std::size_t fileRow) const {
    return simulating() && !m_reading && m_sim.contains(fileRow);
}

int TagTableModel::shownRowOf(std::size_t fileRow) const {
    if (m_shownAt.size() != m_judged.size()) {
        m_shownAt.assign(m_judged.size(), -1);
        for (std::size_t at = 0; at < m_shown.size(); ++at) {
            m_shownAt[m_shown[at]] = static_cast<int>(at);
        }
    }
    return fileRow < m_shownAt.size() ? m_shownAt[fileRow] : -1;
}

void TagTableModel::simCellChanged(std::size_t fileRow, int column) {
    if (const int row = shownRowOf(fileRow); row >= 0) {
        emit dataChanged(index(row, resultColumns() + column), index(row, resultColumns() + column));
    }
}

void TagTableModel::showSimValues(const std::vector<SimValue> &values) {
    if (!simulating()) {
        return;
    }
    int first = rowCount();
    int last = -1;
    for (const SimValue &value : values) {
        SimCell &cell = m_sim[value.fileRow];
        if (cell.value == value.value) {
            continue;
        }
        cell.value = value.value;
        if (const int row = shownRowOf(value.fileRow); row >= 0) {
            first = std::min(first, row);
            last = std::max(last, row);
        }
    }
    if (last >= 0 && !m_reading) {
        emit dataChanged(index(first, resultColumns() + kLiveValue),
                         index(last, resultColumns() + kLiveValue));
    }
}

void TagTableModel::showSimWrite(std::size_t fileRow, const QString &time, const QString &note) {
    if (!simulating()) {
        return;
    }
    SimCell &cell = m_sim[fileRow];
    cell.written = true;
    cell.time = time;
    cell.note = note;
    simCellChanged(fileRow, kLiveValue);
    simCellChanged(fileRow, kLiveTime);
}

void TagTableModel::showSimNote(std::size_t fileRow, const QString &note) {
    if (!simulating()) {
        return;
    }
    m_sim[fileRow].note = note;
    simCellChanged(fileRow, kLiveValue);
}

bool TagTableModel::simWritten(std::size_t fileRow) const {
    const auto cell = m_sim.find(fileRow);
    return simulating() && cell != m_sim.end() && cell->second.written;
}

// A change's mark has had its time: only the value column is marked.
void TagTableModel::changeMarksEnded() {
    if (rowCount() > 0) {
        emit dataChanged(index(0, resultColumns() + kLiveValue),
                         index(rowCount() - 1, resultColumns() + kLiveValue));
    }
}

std::vector<DataType> TagTableModel::typesOf(int shownRow) const {
    const auto &conversion = m_texts->conversion(fileRow(shownRow));
    return conversion ? typesHeld(conversion->plc.area, m_setup.settings.family) : std::vector<DataType>();
}

std::optional<DataType> TagTableModel::shownType(int shownRow) const {
    const auto &conversion = m_texts->conversion(fileRow(shownRow));
    return conversion ? typeOfRow(fileRow(shownRow), *conversion) : std::nullopt;
}

std::optional<std::size_t> TagTableModel::setType(int shownRow, DataType type) {
    const std::size_t row = fileRow(shownRow);
    m_chosenTypes[row] = type;
    const auto tag = m_liveOf.find(row);
    emit dataChanged(index(shownRow, resultColumns()), index(shownRow, columnCount() - 1));
    return tag != m_liveOf.end() ? std::optional(tag->second) : std::nullopt;
}

int TagTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int TagTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_texts ? 0 : static_cast<int>(m_texts->columnCount()) + kLiveColumns;
}

QVariant TagTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !m_texts) {
        return {};
    }
    const std::size_t row = fileRow(index.row());
    const RowStatus status = statusOf(m_judged[row]);
    const int live = index.column() - resultColumns();
    if (live > kLiveType && simShown(row) && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        const SimCell &cell = m_sim.at(row);
        return live == kLiveValue ? cell.value : live == kLiveTime ? cell.time : QString();
    }
    if (live == kLiveValue && simulating() && m_sim.contains(row)) {
        const SimCell &cell = m_sim.at(row);
        if (role == Qt::ToolTipRole && !cell.note.isEmpty()) {
            return cell.note;
        }
        if (role == Qt::BackgroundRole && cell.written) {
            return kWrittenBackground;
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    case Qt::ToolTipRole:
        // The reason, wherever the pointer rests on a marked row.
        if (status == RowStatus::Error || status == RowStatus::Warning) {
            return m_texts->text(row, m_texts->fileColumns() + kHintColumn);
        }
        // Which family's rule gave the result, over the result columns.
        if (index.column() >= int(m_texts->fileColumns()) && index.column() < resultColumns() &&
            m_texts->conversion(row)) {
            return words::ruleText(m_setup.settings);
        }
        return {};
    case Qt::BackgroundRole:
        if (index.column() == resultColumns() + kLiveValue) {
            const auto tag = m_liveOf.find(row);
            if (tag != m_liveOf.end() && m_live[tag->second].changedAt >= 0 &&
                m_clock.elapsed() - m_live[tag->second].changedAt < kChangeShownMs) {
                return kChangedBackground;
            }
        }
        if (status == RowStatus::Error) {
            return kErrorBackground;
        }
        if (status == RowStatus::Warning) {
            return kWarningBackground;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags TagTableModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && simulating() && index.column() == resultColumns() + kLiveValue &&
        m_sim.contains(fileRow(index.row()))) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

// A value typed in 数值 goes to the simulated PLC; refused, the reason
// stays as the cell's tooltip and nothing is set.
bool TagTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const std::size_t row = fileRow(index.row());
    const QString refused = m_simEdit(row, value.toString());
    if (!refused.isEmpty()) {
        showSimNote(row, refused);
        return false;
    }
    SimCell &cell = m_sim[row];
    cell.written = false;
    cell.time.clear();
    emit dataChanged(index, index.siblingAtColumn(resultColumns() + kLiveTime));
    return true;
}

QVariant TagTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || !m_texts) {
        return {};
    }
    if (orientation == Qt::Horizontal) {
        return section < resultColumns()
                   ? m_texts->heading(static_cast<std::size_t>(section))
                   : QString::fromUtf8(kLiveHeadings[static_cast<std::size_t>(section - resultColumns())]);
    }
    // The row's line in the file, where the user looks for it.
    return static_cast<qulonglong>(m_cells->line(fileRow(section)));
}

} // namespace tarnovel
