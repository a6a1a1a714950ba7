// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace tarnovel {

// The serial ports present on this machine, by the names a link opens them
// by (/dev/ttyUSB0, COM3), in a stable order.
QStringList presentSerialPorts();

} // namespace tarnovel
