// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/sim_dialog.h"

#include "windows/common/location_words.h"
#include "windows/table/sim_wording.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace tarnovel {
namespace {

QSpinBox *numberField(QWidget *parent, const QString &name, int lowest, int highest, int value) {
    auto *field = new QSpinBox(parent);
    field->setObjectName(name);
    field->setRange(lowest, highest);
    field->setValue(value);
    return field;
}

QLabel *noteLabel(QWidget *parent, const QString &name, const QString &colour) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1").arg(colour));
    label->hide();
    return label;
}

} // namespace

SimDialog::SimDialog(const SimChoice &defaults, Start start, QWidget *parent)
    : QDialog(parent), m_defaults(defaults), m_start(std::move(start)) {
    setObjectName(QStringLiteral("模拟 PLC"));
    setWindowTitle(QStringLiteral("模拟 PLC"));
    const sim::SlaveSetup &setup = defaults.setup;
    m_host = new QLineEdit(QString::fromStdString(defaults.host), this);
    m_host->setObjectName(QStringLiteral("simHost"));
    m_port = numberField(this, QStringLiteral("simPort"), 0, 65535, defaults.port);
    m_port->setSpecialValueText(QStringLiteral("由系统选择"));
    m_unit = numberField(this, QStringLiteral("simUnit"), 0, 247, setup.unit);
    m_unit->setSpecialValueText(QStringLiteral("0（任意站号）"));
    m_maxIq = numberField(this, QStringLiteral("simMaxIq"), 0, 65536, static_cast<int>(setup.maxIq));
    m_maxAi = numberField(this, QStringLiteral("simMaxAi"), 0, 65536, static_cast<int>(setup.maxAi));
    m_maxHold = numberField(this, QStringLiteral("simMaxHold"), 0, 65536, static_cast<int>(setup.maxHold));
    // The table's own: its rows are converted with them, and a read of it uses them too.
    auto *table = new QLabel(QStringLiteral("%1，保持寄存器 40001 = %2（点表的设置）")
                                 .arg(words::familyName(setup.address.family),
                                      QString::fromStdString(holdAreaText(setup.address))),
                             this);
    table->setObjectName(QStringLiteral("simTablePlc"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("PLC"), table);
    form->addRow(QStringLiteral("监听地址"), m_host);
    form->addRow(QStringLiteral("端口"), m_port);
    form->addRow(QStringLiteral("站号"), m_unit);
    form->addRow(QStringLiteral("MaxIQ"), m_maxIq);
    form->addRow(QStringLiteral("MaxAI"), m_maxAi);
    form->addRow(QStringLiteral("MaxHold"), m_maxHold);
    m_warning = noteLabel(this, QStringLiteral("simWarning"), QStringLiteral("#a05000"));
    m_warning->setText(words::everyInterfaceWarning());
    m_failure = noteLabel(this, QStringLiteral("simFailure"), QStringLiteral("#b00000"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("开始模拟"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SimDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SimDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_warning);
    layout->addWidget(m_failure);
    layout->addWidget(buttons);
    connect(m_host, &QLineEdit::textChanged, this, &SimDialog::hostChanged);
    hostChanged();
}

void SimDialog::hostChanged() {
    m_warning->setVisible(warnsOfEveryInterface());
    m_failure->hide();
}

bool SimDialog::warnsOfEveryInterface() const {
    const QString host = m_host->text().trimmed();
    return host == QStringLiteral("0.0.0.0") || host == QStringLiteral("::");
}

SimChoice SimDialog::choice() const {
    SimChoice choice = m_defaults;
    choice.host = m_host->text().trimmed().toStdString();
    choice.port = m_port->value();
    choice.setup.unit = m_unit->value();
    choice.setup.maxIq = static_cast<std::uint32_t>(m_maxIq->value());
    choice.setup.maxAi = static_cast<std::uint32_t>(m_maxAi->value());
    choice.setup.maxHold = static_cast<std::uint32_t>(m_maxHold->value());
    return choice;
}

QString SimDialog::message() const {
    return !m_failure->isHidden()   ? m_failure->text()
           : !m_warning->isHidden() ? m_warning->text()
                                    : QString();
}

void SimDialog::accept() {
    const QString refused = m_start ? m_start(choice()) : QString();
    if (!refused.isEmpty()) {
        m_failure->setText(refused);
        m_failure->show();
        return;
    }
    QDialog::accept();
}

} // namespace tarnovel
