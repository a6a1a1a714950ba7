// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/lookup_window.h"

#include "conversion/address_model.h"
#include "windows/common/family_fields.h"
#include "windows/common/location_words.h"
#include "windows/common/song_font.h"
#include "windows/common/stored_settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace tarnovel {
namespace {

constexpr double kPoints = 10.5; // 五号, as the working windows' texts
const QString kNone = QStringLiteral("—");
const QString kValueLabel = QStringLiteral("数值");
const QString kTimeLabel = QStringLiteral("时间");

using Rows = QList<QPair<QString, QString>>;

// A reference of 5 or 6 digits, with a V bit's two-digit suffix.
QString referenceCell(std::optional<std::uint32_t> number, int digits, const ModbusLocation &location) {
    if (!number) {
        return digits == 5 ? QStringLiteral("无（超出5位地址范围）") : kNone;
    }
    return QString::fromStdString(referenceText(*number, digits, location.bit));
}

QString countCell(const ModbusLocation &location) {
    const bool bits = location.table == ModbusTable::Coil || location.table == ModbusTable::DiscreteInput;
    return QStringLiteral("%1 %2")
        .arg(int(location.count))
        .arg(bits ? QStringLiteral("个位") : QStringLiteral("个寄存器"));
}

QString partsCell(const std::vector<PlcAddress> &parts, CpuFamily family) {
    QStringList names;
    for (const PlcAddress &part : parts) {
        names << QString::fromStdString(plcText(part, family));
    }
    return names.isEmpty() ? kNone : names.join(QStringLiteral("、"));
}

// A VD is made of words, a VW of bytes: the heading says which it lists.
QString partsHeading(const std::vector<PlcAddress> &parts) {
    const bool words = !parts.empty() && areaShape(parts.front().area).bytes == 2;
    return words ? QStringLiteral("组成字") : QStringLiteral("组成字节");
}

Rows rowsOf(const AddressConversion &conversion, const ModbusSettings &settings) {
    const auto &[plc, location] = conversion;
    const QStringList warnings = words::warnings(location.warnings, settings);
    const QString halves = words::byteHalves(conversion, settings.family);
    const std::vector<PlcAddress> parts = partsOf(plc);
    return {
        {QStringLiteral("PLC 地址"), QString::fromStdString(plcText(plc, settings.family))},
        {QStringLiteral("Modbus 区"), words::tableName(location.table)},
        {QStringLiteral("5位地址"), referenceCell(reference5(location), 5, location)},
        {QStringLiteral("6位地址"), referenceCell(reference6(location), 6, location)},
        {QStringLiteral("协议地址"), location.offset >= 0 ? words::protocolAddress(location.offset)
                                                          : QStringLiteral("无（低于通讯起始地址）")},
        {QStringLiteral("数量"), countCell(location)},
        {QStringLiteral("位"), location.bit ? words::bitNumber(*location.bit) : kNone},
        {QStringLiteral("高/低字节"), halves.isEmpty() ? kNone : halves},
        {QStringLiteral("功能码"), words::functionCodes(location.table)},
        {partsHeading(parts), partsCell(parts, settings.family)},
        {QStringLiteral("提示"),
         warnings.isEmpty() ? QStringLiteral("无") : warnings.join(QStringLiteral("；"))},
        {QStringLiteral("依据"), words::ruleText(settings)},
    };
}

} // namespace

LookupWindow::LookupWindow(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("地址查询"));
    setWindowTitle(QStringLiteral("地址查询"));
    setFont(songFont(kPoints));
    createFields();
    createResult();
    update();
}

LookupWindow::~LookupWindow() = default;

void LookupWindow::createFields() {
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("lookupAddress"));
    m_address->setPlaceholderText(QStringLiteral("V100.0、VW100、40051.08、hr 50 …"));
    m_plc = new FamilyFields(this, *m_settings, QStringLiteral("lookup"));
    m_start = m_plc->startField();
    m_family = m_plc->familyBox();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("地址"), m_address);
    form->addRow(m_plc->startLabel(), m_start);
    form->addRow(m_plc->offsetLabel(), m_plc->offsetField());
    form->addRow(QStringLiteral("PLC 型号"), m_family);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);

    connect(m_address, &QLineEdit::textChanged, this, &LookupWindow::update);
    connect(m_plc, &FamilyFields::changed, this, &LookupWindow::update);
}

void LookupWindow::createResult() {
    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("lookupTable"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(true);
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("lookupReason"));
    m_reason->setWordWrap(true);
    m_reason->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_result = new QStackedWidget(this);
    m_result->addWidget(m_table);
    m_result->addWidget(m_reason);

    m_copy = new QPushButton(QStringLiteral("复制"), this);
    m_copy->setObjectName(QStringLiteral("lookupCopy"));
    connect(m_copy, &QPushButton::clicked, this, &LookupWindow::copyTable);
    auto *copyShortcut = new QAction(this);
    copyShortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(copyShortcut, &QAction::triggered, this, &LookupWindow::copyTable);
    addAction(copyShortcut);

    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->addWidget(m_result, 1);
    layout->addWidget(m_copy, 0, Qt::AlignRight);
    resize(520, 420);
}

void LookupWindow::usePlc(const ModbusSettings &settings) {
    // A length given keeps MB_HOLD_REG's pointer form, with its end.
    std::string start = holdPointerText(settings);
    if (start.empty()) {
        start = isTia(settings.family) ? holdAreaText(settings) : std::to_string(settings.start);
    }
    m_plc->show(settings.family, QString::fromStdString(start), int(settings.holdOffset));
}

void LookupWindow::update() {
    const std::optional<AddressConversion> before = std::exchange(m_shown, std::nullopt);
    const auto plc = m_plc->settings();
    const auto *settings = std::get_if<ModbusSettings>(&plc);
    if (settings == nullptr) {
        showReason(std::get<QString>(plc));
    } else {
        m_shownSettings = *settings;
        const auto result = convertAddress(m_address->text().toStdString(), *settings);
        if (const auto *failure = failureOf(result)) {
            showReason(words::failureReason(*failure, m_address->text().toStdString(), *settings));
        } else {
            m_shown = std::get<AddressConversion>(result);
        }
    }
    const bool moved = !(before && m_shown && before->location == m_shown->location);
    if (moved) {
        m_liveValue.clear(); // the old address's, until the next round
        m_liveTime.clear();
    }
    if (m_shown) {
        showRows(rowsOf(*m_shown, m_shownSettings));
    }
    if (moved) {
        emit liveAddressChanged();
    }
}

void LookupWindow::showRows(const QList<QPair<QString, QString>> &rows) {
    m_table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        m_table->setItem(row, 0, new QTableWidgetItem(rows[row].first));
        m_table->setItem(row, 1, new QTableWidgetItem(rows[row].second));
    }
    appendLiveRows();
    m_table->resizeColumnToContents(0);
    m_table->resizeRowsToContents();
    m_result->setCurrentWidget(m_table);
    m_copy->setEnabled(true);
}

void LookupWindow::showReason(const QString &reason) {
    m_table->setRowCount(0);
    m_reason->setText(reason);
    m_result->setCurrentWidget(m_reason);
    m_copy->setEnabled(false);
}

void LookupWindow::appendLiveRows() {
    if (!m_watched) {
        return;
    }
    const int row = m_table->rowCount();
    m_table->setRowCount(row + 2);
    m_table->setItem(row, 0, new QTableWidgetItem(kValueLabel));
    m_table->setItem(row, 1,
                     new QTableWidgetItem(m_liveValue.isEmpty() ? QStringLiteral("读取中 …") : m_liveValue));
    m_table->setItem(row + 1, 0, new QTableWidgetItem(kTimeLabel));
    m_table->setItem(row + 1, 1, new QTableWidgetItem(m_liveTime.isEmpty() ? kNone : m_liveTime));
}

std::optional<AddressConversion> LookupWindow::liveAddress() const {
    return isVisible() ? m_shown : std::nullopt;
}

void LookupWindow::setWatched(bool watched) {
    if (watched == m_watched) {
        return;
    }
    m_watched = watched;
    m_liveValue.clear();
    m_liveTime.clear();
    update();
}

void LookupWindow::showLiveValue(const AddressConversion &of, const QString &value, const QString &time) {
    if (!m_shown || m_shown->plc != of.plc || m_shown->location != of.location) {
        return;
    }
    m_liveValue = value;
    m_liveTime = time;
    const int rows = m_table->rowCount();
    if (!m_watched || rows < 2) {
        return;
    }
    // Only the two cells: the rest stays as it is, and so does a selection in it.
    m_table->item(rows - 2, 1)->setText(value);
    m_table->item(rows - 1, 1)->setText(time);
}

void LookupWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    emit liveAddressChanged();
}

void LookupWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    emit liveAddressChanged();
}

QString LookupWindow::value(const QString &label) const {
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, 0)->text() == label) {
            return m_table->item(row, 1)->text();
        }
    }
    return {};
}

QString LookupWindow::tableText() const {
    QString text;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        text += m_table->item(row, 0)->text() + QLatin1Char('\t') + m_table->item(row, 1)->text() +
                QLatin1Char('\n');
    }
    return text;
}

void LookupWindow::copyTable() {
    if (m_table->rowCount() > 0) {
        QApplication::clipboard()->setText(tableText());
    }
}

} // namespace tarnovel
