// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/conversion/conversion_window.h"

#include "windows/conversion/designed_area.h"
#include "windows/conversion/designed_label.h"
#include "windows/common/desktop_services.h"
#include "windows/conversion/failure_text.h"
#include "windows/conversion/location_tooltip.h"
#include "windows/common/song_font.h"
#include "windows/conversion/typed_character_filter.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>

namespace tarnovel {

namespace {
// The desktop's scroll-bar grey, behind the read-only result cells.
const QColor kResultBackground(0xC8, 0xC8, 0xC8);

constexpr int kLongestFieldText = 1 << 20;
constexpr int kRows = static_cast<int>(kRowCount);

QString rowName(int row) {
    return QStringLiteral(" 第%1行").arg(row);
}
} // namespace

ConversionWindow::ConversionWindow(AreaKind kind, MessageService &messages)
    : WorkingWindow(areaDesign(kind).name), m_design(areaDesign(kind)), m_messages(messages),
      m_client(new DesignedArea(m_design.clientTwips.width(), m_design.clientTwips.height(), this)) {
    setCentralWidget(m_client);
    createHeaders();
    createRows();
    createStartAddress();
    createButton();
    createCopyAction();
    createEnterAction();
    setTabOrder();
    m_input->setFocus();
}

QLineEdit *ConversionWindow::resultCell(int index) const {
    return index >= 1 && index <= static_cast<int>(m_cells.size())
               ? m_cells[static_cast<std::size_t>(index - 1)]
               : nullptr;
}

QLineEdit *ConversionWindow::plcCell(int row) const {
    return row == 1 ? m_input : resultCell(2 * row - 2);
}

QLineEdit *ConversionWindow::modbusCell(int row) const {
    return resultCell(2 * row - 1);
}

void ConversionWindow::createHeaders() {
    createDesignedLabel(m_client, leftHeaderLabel(m_design));
    createDesignedLabel(m_client, rightHeaderLabel(m_design));
}

void ConversionWindow::createRows() {
    const QString plcHeader = m_design.leftHeader;
    const QString modbusHeader = rightHeaderLabel(m_design).text;
    for (int row = 1; row <= kRows; ++row) {
        createDesignedLabel(m_client, m_design.rowPrefixLabel(row));
        if (row == 1) {
            m_input = createField(m_design.plcCell(row), plcHeader + rowName(row));
            m_input->setObjectName(QStringLiteral("Text2"));
            m_input->setText(m_design.defaultText);
            new TypedCharacterFilter(m_input, m_design.kind == AreaKind::VWord ? FieldKind::WholeNumber
                                                                               : FieldKind::BitAddress);
        } else {
            m_cells[static_cast<std::size_t>(2 * row - 3)] =
                createField(m_design.plcCell(row), plcHeader + rowName(row));
        }
        m_cells[static_cast<std::size_t>(2 * row - 2)] =
            createField(m_design.modbusCell(row), modbusHeader + rowName(row));
    }
    for (std::size_t index = 0; index < m_cells.size(); ++index) {
        QLineEdit *cell = m_cells[index];
        cell->setObjectName(QStringLiteral("Text1_%1").arg(index + 1));
        cell->setReadOnly(true);
        // Selectable and copyable by mouse, but out of the Tab order.
        cell->setFocusPolicy(Qt::ClickFocus);
        QPalette palette = cell->palette();
        palette.setColor(QPalette::Base, kResultBackground);
        cell->setPalette(palette);
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(cell, &QWidget::customContextMenuRequested, this, [this, cell](const QPoint &position) {
            createCellMenu(cell)->exec(cell->mapToGlobal(position));
        });
    }
}

void ConversionWindow::createStartAddress() {
    if (!m_design.hasStartAddress) {
        return;
    }
    createDesignedLabel(m_client, startAddressCaption());
    createDesignedLabel(m_client, startAddressPrefix());
    m_start = createField(startAddressField(), startAddressCaption().text);
    m_start->setObjectName(QStringLiteral("Text3"));
    m_start->setText(QStringLiteral("0"));
    new TypedCharacterFilter(m_start, FieldKind::WholeNumber);
}

void ConversionWindow::createButton() {
    m_generate = new QPushButton(QStringLiteral("生  成"), m_client);
    m_generate->setObjectName(QStringLiteral("Command1"));
    m_generate->setAccessibleName(QStringLiteral("生成"));
    m_generate->setFont(songFont(kButtonPoints));
    m_generate->setGeometry(generateButtonRect(m_design).pixels());
    connect(m_generate, &QPushButton::clicked, this, &ConversionWindow::generate);
}

void ConversionWindow::createCopyAction() {
    m_copyTable = new QAction(QStringLiteral("复制表格"), this);
    m_copyTable->setObjectName(QStringLiteral("复制表格"));
    m_copyTable->setEnabled(false); // nothing to copy before the first table
    // A shortcut, not a typed character: the fields' filter never sees it.
    m_copyTable->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_copyTable->setShortcutContext(Qt::WidgetShortcut);
    m_input->addAction(m_copyTable);
    if (m_start != nullptr) {
        m_start->addAction(m_copyTable);
    }
    connect(m_copyTable, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(tableText()); });
    // The free area of the window offers it too.
    m_client->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_client->addAction(m_copyTable);
}

void ConversionWindow::createEnterAction() {
    // Enter in either field generates, as the button does. A shortcut, so the
    // filter still refuses Enter as a typed character.
    auto *enter = new QAction(this);
    enter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    enter->setShortcutContext(Qt::WidgetShortcut);
    m_input->addAction(enter);
    if (m_start != nullptr) {
        m_start->addAction(enter);
    }
    connect(enter, &QAction::triggered, this, &ConversionWindow::generate);
}

void ConversionWindow::setTabOrder() {
    if (m_start != nullptr) {
        QWidget::setTabOrder(m_input, m_start);
        QWidget::setTabOrder(m_start, m_generate);
    } else {
        QWidget::setTabOrder(m_input, m_generate);
    }
}

QLineEdit *ConversionWindow::createField(const TwipsRect &rect, const QString &accessibleName) {
    auto *field = new QLineEdit(m_client);
    // Qt cuts longer text silently, and a cut paste such as 0…05 would read
    // as another number; keep whatever arrives and let Generate judge it.
    field->setMaxLength(kLongestFieldText);
    field->setGeometry(rect.pixels());
    field->setFont(songFont(kCellPoints));
    field->setAlignment(Qt::AlignCenter);
    field->setAccessibleName(accessibleName);
    return field;
}

std::unique_ptr<QMenu> ConversionWindow::createCellMenu(QLineEdit *cell) const {
    std::unique_ptr<QMenu> menu(cell->createStandardContextMenu());
    menu->addSeparator();
    menu->addAction(m_copyTable);
    return menu;
}

void ConversionWindow::generate() {
    const std::string start = m_start != nullptr ? m_start->text().toStdString() : std::string();
    const WindowOutcome outcome = windowRows(m_design.kind, m_input->text().toStdString(), start);
    if (!outcome.isTable()) {
        m_messages.showInfo(this, failureText(m_design.kind, outcome.failure()));
        return;
    }
    writeTable(outcome.table());
}

void ConversionWindow::writeTable(const WindowTable &table) {
    for (int row = 1; row <= kRows; ++row) {
        const WindowRow &texts = table[static_cast<std::size_t>(row - 1)];
        modbusCell(row)->setText(QString::fromStdString(texts.modbus));
        modbusCell(row)->setToolTip(locationTooltip(texts.conversion));
        if (row > 1) {
            plcCell(row)->setText(QString::fromStdString(texts.plc));
        }
    }
    m_copyTable->setEnabled(true);
}

QString ConversionWindow::tableText() const {
    QStringList lines{m_design.leftHeader + QLatin1Char('\t') + rightHeaderLabel(m_design).text};
    for (int row = 1; row <= kRows; ++row) {
        lines << plcCell(row)->text() + QLatin1Char('\t') + modbusCell(row)->text();
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace tarnovel
