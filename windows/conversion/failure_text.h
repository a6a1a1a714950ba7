// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/window_rows.h"

#include <QString>

namespace tarnovel {

// The message a conversion window shows when Generate gives no table.
QString failureText(AreaKind kind, InputFailure failure);

} // namespace tarnovel
