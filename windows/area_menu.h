// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/window_id.h"

#include <functional>

class QMenuBar;

namespace tarnovel {

// The menu bar every working window carries: 地址区选择 with the other
// address areas, then 计算说明 and 关于. Each item reports the window chosen.
void populateAreaMenu(QMenuBar *bar, WindowId self, const std::function<void(WindowId)> &choose);

} // namespace tarnovel
