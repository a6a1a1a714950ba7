// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/window_rows.h"

#include <QString>

// The window's name in a test row's name, so that a failing row names itself.
inline QString areaName(tarnovel::AreaKind kind) {
    switch (kind) {
    case tarnovel::AreaKind::VBit:
        return QStringLiteral("V");
    case tarnovel::AreaKind::VWord:
        return QStringLiteral("VW");
    case tarnovel::AreaKind::IBit:
        return QStringLiteral("I");
    case tarnovel::AreaKind::QBit:
        break;
    }
    return QStringLiteral("Q");
}
