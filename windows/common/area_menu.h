// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/common/window_id.h"

#include <QString>
#include <QStringList>

#include <functional>

class QMenu;
class QMenuBar;

namespace tarnovel {

// What the 点表 menu does: open a table (an empty path asks for one), and
// which tables were opened last.
struct TableMenu {
    std::function<void(const QString &)> open;
    std::function<QStringList()> recent;
};

// The menu bar every working window carries: 地址区选择 with the other
// address areas, then 计算说明 and 关于. Each item reports the window chosen.
// After them come 地址查询 and the 点表 menu.
void populateAreaMenu(QMenuBar *bar, WindowId self, const std::function<void(WindowId)> &choose,
                      const TableMenu &tables);

// 打开点表… (Ctrl+O), then the last tables opened, listed each time the menu opens.
void populateTableMenu(QMenu *menu, const TableMenu &tables);

} // namespace tarnovel
