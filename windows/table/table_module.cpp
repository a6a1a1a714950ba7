// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of the module that carries the 点表 windows on Linux.
#include "windows/table_window.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT tarnovel::TableMaker *tarnovelTableMaker() {
    return tarnovel::linkedTableMaker().maker.release();
}
