// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/conversion/working_window.h"

namespace tarnovel {

// 计算说明: how to use the conversion windows, in eleven fixed lines.
class HelpWindow final : public WorkingWindow {
    Q_OBJECT
  public:
    HelpWindow();

  private:
    void createLines();

    QWidget *m_client;
};

} // namespace tarnovel
