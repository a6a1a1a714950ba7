// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/family_fields.h"

#include "windows/common/location_words.h"
#include "windows/common/stored_settings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>

namespace tarnovel {

FamilyFields::FamilyFields(QWidget *parent, QSettings &settings, const QString &name)
    : QObject(parent), m_settings(settings), m_family(new QComboBox(parent)), m_start(new QLineEdit(parent)),
      m_offset(new QSpinBox(parent)), m_startLabel(new QLabel(parent)),
      m_offsetLabel(new QLabel(QStringLiteral("HR_Start_Offset"), parent)) {
    m_family->setObjectName(name + QStringLiteral("Family"));
    m_start->setObjectName(name + QStringLiteral("Start"));
    m_offset->setObjectName(name + QStringLiteral("HoldOffset"));
    for (const CpuFamily family : kFamilies) {
        m_family->addItem(words::familyName(family), int(family));
    }
    m_offset->setRange(0, 65535);
    m_offset->setValue(stored::holdOffset(m_settings));
    m_family->setCurrentIndex(m_family->findData(int(stored::family(m_settings))));
    familyShown();

    connect(m_family, &QComboBox::currentIndexChanged, this, [this] {
        stored::setFamily(m_settings, family());
        familyShown();
        emit changed();
    });
    connect(m_start, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_showing) {
            isTia(family()) ? stored::setHoldArea(m_settings, text) : stored::setStart(m_settings, text);
        }
        emit changed();
    });
    connect(m_offset, &QSpinBox::valueChanged, this, [this](int offset) {
        stored::setHoldOffset(m_settings, offset);
        emit changed();
    });
}

CpuFamily FamilyFields::family() const {
    return static_cast<CpuFamily>(m_family->currentData().toInt());
}

// The start field says what it takes, and keeps each kind's own text.
void FamilyFields::familyShown() {
    const bool tia = isTia(family());
    m_showing = true;
    m_startLabel->setText(tia ? QStringLiteral("MB_HOLD_REG") : QStringLiteral("通讯起始地址 VB"));
    m_start->setPlaceholderText(tia ? QStringLiteral("DB10.DBW0、MW100 或 P#DB10.DBX0.0 WORD 100")
                                    : QString());
    m_start->setText(tia ? stored::holdArea(m_settings) : stored::start(m_settings));
    m_showing = false;
    m_offset->setVisible(tia);
    m_offsetLabel->setVisible(tia);
}

void FamilyFields::show(CpuFamily family, const QString &start, int offset) {
    {
        const QSignalBlocker blockFamily(m_family);
        const QSignalBlocker blockStart(m_start);
        const QSignalBlocker blockOffset(m_offset);
        m_family->setCurrentIndex(m_family->findData(int(family)));
        familyShown();
        m_start->setText(start);
        m_offset->setValue(offset);
    }
    emit changed();
}

std::variant<ModbusSettings, QString> FamilyFields::settings() const {
    ModbusSettings settings;
    settings.family = family();
    const bool tia = isTia(settings.family);
    const std::string text = m_start->text().toStdString();
    if (tia && m_start->text().trimmed().isEmpty()) {
        settings.holdOffset = static_cast<std::uint32_t>(m_offset->value());
        return settings; // I, Q and IW still convert; holding registers say the area is missing
    }
    const auto area = parseHoldArea(text, settings.family);
    if (failureOf(area) != nullptr) {
        return tia ? QStringLiteral(
                         "MB_HOLD_REG 应为首字或指针，例如 DB10.DBW0、MW100 或 P#DB10.DBX0.0 WORD 100")
                   : QStringLiteral("通讯起始地址应为 V 字节号，例如 0 或 VB100");
    }
    settings = withHoldArea(settings, std::get<HoldArea>(area));
    if (tia) {
        settings.holdOffset = static_cast<std::uint32_t>(m_offset->value());
    }
    return settings;
}

} // namespace tarnovel
