#include "windows/conversion_window.h"

#include "windows/designed_area.h"
#include "windows/failure_text.h"
#include "windows/desktop_services.h"
#include "windows/song_font.h"
#include "windows/twips.h"
#include "windows/typed_character_filter.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace tarnovel {

namespace {
// The desktop's scroll-bar grey, behind the read-only result cells.
const QColor kResultBackground(0xC8, 0xC8, 0xC8);

constexpr int kLongestFieldText = 1 << 20;

QString rowName(int row) {
    return QStringLiteral(" 第%1行").arg(row);
}
} // namespace

ConversionWindow::ConversionWindow(AreaKind kind, MessageService &messages)
    : m_design(areaDesign(kind)), m_messages(messages),
      m_client(new DesignedArea(m_design.clientTwips.width(), m_design.clientTwips.height(), this)) {
    setWindowTitle(m_design.caption());
    setCentralWidget(m_client);
    createHeaders();
    createRows();
    createStartAddress();
    createButton();
    setTabOrder();
    m_input->setFocus();
}

QLineEdit *ConversionWindow::resultCell(int index) const {
    return index >= 1 && index < static_cast<int>(m_cells.size()) ? m_cells[static_cast<std::size_t>(index)]
                                                                  : nullptr;
}

QLineEdit *ConversionWindow::plcCell(int row) const {
    return row == 1 ? m_input : resultCell(2 * row - 2);
}

QLineEdit *ConversionWindow::modbusCell(int row) const {
    return resultCell(2 * row - 1);
}

void ConversionWindow::createHeaders() {
    createLabel(leftHeaderLabel(m_design));
    createLabel(rightHeaderLabel(m_design));
}

void ConversionWindow::createRows() {
    const QString plcHeader = m_design.leftHeader;
    const QString modbusHeader = rightHeaderLabel(m_design).text;
    for (int row = 1; row <= kRows; ++row) {
        createLabel(m_design.rowPrefixLabel(row));
        if (row == 1) {
            m_input = createField(m_design.plcCell(row), plcHeader + rowName(row));
            m_input->setObjectName(QStringLiteral("Text2"));
            m_input->setText(m_design.defaultText);
            new TypedCharacterFilter(m_input, m_design.kind == AreaKind::VWord ? FieldKind::WholeNumber
                                                                               : FieldKind::BitAddress);
        } else {
            m_cells[static_cast<std::size_t>(2 * row - 2)] =
                createField(m_design.plcCell(row), plcHeader + rowName(row));
        }
        m_cells[static_cast<std::size_t>(2 * row - 1)] =
            createField(m_design.modbusCell(row), modbusHeader + rowName(row));
    }
    for (std::size_t index = 1; index < m_cells.size(); ++index) {
        QLineEdit *cell = m_cells[index];
        cell->setObjectName(QStringLiteral("Text1_%1").arg(index));
        cell->setReadOnly(true);
        // Selectable and copyable by mouse, but out of the Tab order.
        cell->setFocusPolicy(Qt::ClickFocus);
        QPalette palette = cell->palette();
        palette.setColor(QPalette::Base, kResultBackground);
        cell->setPalette(palette);
    }
}

void ConversionWindow::createStartAddress() {
    if (!m_design.hasStartAddress) {
        return;
    }
    createLabel(startAddressCaption());
    createLabel(startAddressPrefix());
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

QLabel *ConversionWindow::createLabel(const LabelDesign &design) {
    auto *label = new QLabel(design.text, m_client);
    label->setGeometry(design.rect.pixels());
    label->setFont(songFont(design.points));
    return label;
}

ConversionOutcome ConversionWindow::convert() {
    // Blanks carried in by a paste are not part of the address.
    const std::string input = m_input->text().trimmed().toStdString();
    const std::string start = m_start != nullptr ? m_start->text().trimmed().toStdString() : std::string();
    return generateRows(m_design.kind, input, start, m_state);
}

void ConversionWindow::generate() {
    const ConversionOutcome outcome = convert();
    if (!outcome.isTable()) {
        m_messages.showInfo(this, failureText(m_design.kind, outcome.failure()));
        return;
    }
    writeTable(outcome.table());
}

void ConversionWindow::writeTable(const ConversionTable &table) {
    for (int row = 1; row <= kRows; ++row) {
        const AddressRow &texts = table[static_cast<std::size_t>(row - 1)];
        modbusCell(row)->setText(QString::fromStdString(texts.modbus));
        if (row > 1) {
            plcCell(row)->setText(QString::fromStdString(texts.plc));
        }
    }
}

void ConversionWindow::closeEvent(QCloseEvent *event) {
    QMainWindow::closeEvent(event);
    emit closed();
}

} // namespace tarnovel
