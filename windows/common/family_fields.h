// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <QObject>
#include <QString>

#include <variant>

class QComboBox;
class QLabel;
class QLineEdit;
class QSettings;
class QSpinBox;
class QWidget;

namespace tarnovel {

// PLC 型号 with where its holding registers begin: the start address VB for
// the S7-200s; MB_HOLD_REG's area and HR_Start_Offset for the S7-1200/1500.
// 地址查询 and 点表 lay the fields out each in their own way.
class FamilyFields : public QObject {
    Q_OBJECT

  public:
    // `name` prefixes the fields' object names: lookupStart, tableFamily.
    FamilyFields(QWidget *parent, QSettings &settings, const QString &name);

    QComboBox *familyBox() const { return m_family; }
    QLineEdit *startField() const { return m_start; }
    QSpinBox *offsetField() const { return m_offset; }
    QLabel *startLabel() const { return m_startLabel; }
    QLabel *offsetLabel() const { return m_offsetLabel; }

    CpuFamily family() const;
    // The settings, or in Chinese why the start names no holding area.
    std::variant<ModbusSettings, QString> settings() const;
    // A table's own, as kept for it.
    void show(CpuFamily family, const QString &start, int offset);

  signals:
    void changed();

  private:
    void familyShown();

    QSettings &m_settings;
    QComboBox *m_family;
    QLineEdit *m_start;
    QSpinBox *m_offset;
    QLabel *m_startLabel;
    QLabel *m_offsetLabel;
    bool m_showing = false;
};

} // namespace tarnovel
