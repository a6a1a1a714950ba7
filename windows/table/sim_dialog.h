// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_sim/slave_setup.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace tarnovel {

// Where 模拟 PLC listens and how its slave is set up.
struct SimChoice {
    std::string host = "127.0.0.1";
    int port = 1502; // 0: the system chooses one
    sim::SlaveSetup setup;
};

// 模拟 PLC…: the address to listen on, the unit and the slave library's
// limits, with the family and holding area of the table shown, not asked.
// OK starts serving through `start`, which gives why it could not; the
// dialog then stays open with the reason.
class SimDialog final : public QDialog {
    Q_OBJECT
  public:
    using Start = std::function<QString(const SimChoice &choice)>;
    SimDialog(const SimChoice &defaults, Start start, QWidget *parent = nullptr);

    SimChoice choice() const;
    QLineEdit *hostField() const { return m_host; }
    QSpinBox *portField() const { return m_port; }
    // The warning for every interface, or why serving did not start.
    QString message() const;
    bool warnsOfEveryInterface() const;

    void accept() override;

  private:
    void hostChanged();

    SimChoice m_defaults;
    Start m_start;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QSpinBox *m_unit = nullptr;
    QSpinBox *m_maxIq = nullptr;
    QSpinBox *m_maxAi = nullptr;
    QSpinBox *m_maxHold = nullptr;
    QLabel *m_warning = nullptr;
    QLabel *m_failure = nullptr;
};

} // namespace tarnovel
