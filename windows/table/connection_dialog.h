// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/link_settings.h"
#include "windows/common/job_thread.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;
class QStackedWidget;

namespace tarnovel {

// The serial ports present on this machine, as a person picks one.
using SerialPortLister = std::function<QStringList()>;

// 连接设置: how the 点表 window reaches its PLC, over Modbus TCP or RTU,
// kept in `settings` once accepted. 测试连接 reads one holding register on
// another thread and says in the dialog what came of it.
class ConnectionDialog final : public QDialog {
    Q_OBJECT
  public:
    ConnectionDialog(QSettings &settings, const SerialPortLister &serialPorts, QWidget *parent = nullptr);
    // Stops a test under way: it ends within the link's timeout.
    ~ConnectionDialog() override;

    // The settings as entered; none without a host, or a serial port.
    std::optional<plc::LinkSettings> linkSettings() const;
    void setLinkSettings(const plc::LinkSettings &link);
    // Reads holding register 40001 with the settings as entered.
    void testConnection();
    bool testing() const { return m_testJob.running(); }
    // What the last test, or a refused OK, said.
    QString message() const;

    // Keeps the settings, unless a field is missing.
    void accept() override;
    void done(int result) override;

  signals:
    void testEnded();

  private:
    void settingChanged();
    struct TestRun;
    void testFinished();

    QSettings &m_settings;
    QComboBox *m_kind = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QComboBox *m_device = nullptr;
    QComboBox *m_baud = nullptr;
    QComboBox *m_parity = nullptr;
    QComboBox *m_dataBits = nullptr;
    QComboBox *m_stopBits = nullptr;
    QSpinBox *m_unit = nullptr;
    QSpinBox *m_timeout = nullptr;
    QPushButton *m_test = nullptr;
    QLabel *m_result = nullptr;
    std::shared_ptr<TestRun> m_run;
    bool m_staleTest = false; // a setting changed while the test ran
    // Last, so that it goes first: its end uses the members above.
    JobThread m_testJob;
};

} // namespace tarnovel
