// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/table_window.h"

namespace tarnovel {

// The 点表 windows from their module: beside the program in a build tree,
// in the library folder when installed; `programFolder` is the program's.
TableMakerLoad loadTableModule(const QString &programFolder);

} // namespace tarnovel
