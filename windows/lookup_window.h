// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QStackedWidget;
class QTableWidget;

namespace tarnovel {

class FamilyFields;

// 地址查询: any notation, either direction, and every place it has in
// Modbus, as the user types. The start address and the PLC family are
// remembered in `settings`.
class LookupWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit LookupWindow(std::unique_ptr<QSettings> settings);
    ~LookupWindow() override;

    QLineEdit *addressField() const { return m_address; }
    QLineEdit *startField() const { return m_start; }
    QComboBox *familyBox() const { return m_family; }
    // The family and holding area of a table's row being looked up.
    void usePlc(const ModbusSettings &settings);
    QTableWidget *resultTable() const { return m_table; }
    QLabel *reasonLabel() const { return m_reason; }
    QPushButton *copyButton() const { return m_copy; }

    // The value cell of the row labelled `label`, or an empty text.
    QString value(const QString &label) const;
    // The table as tab-separated lines, as 复制 puts it on the clipboard.
    QString tableText() const;

    // The address shown, while the window is on screen: the one a watch reads.
    std::optional<AddressConversion> liveAddress() const;
    // While a 点表 is watched, the table ends with the address's value and
    // its time, as the rounds bring them.
    void setWatched(bool watched);
    // A round's reading of `of`: dropped when the address shown is another,
    // as in a round that was under way when it changed.
    void showLiveValue(const AddressConversion &of, const QString &value, const QString &time);

  signals:
    // liveAddress() changed.
    void liveAddressChanged();

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void createFields();
    void createResult();
    void update();
    void showRows(const QList<QPair<QString, QString>> &rows);
    void showReason(const QString &reason);
    void copyTable();
    void appendLiveRows();

    std::unique_ptr<QSettings> m_settings;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_start = nullptr;
    QComboBox *m_family = nullptr;
    FamilyFields *m_plc = nullptr;
    ModbusSettings m_shownSettings; // the settings m_shown was converted with
    QStackedWidget *m_result = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_reason = nullptr;
    QPushButton *m_copy = nullptr;
    std::optional<AddressConversion> m_shown;
    bool m_watched = false;
    QString m_liveValue; // the last round's, for the address shown
    QString m_liveTime;
};

} // namespace tarnovel
