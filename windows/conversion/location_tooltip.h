// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <QString>

namespace tarnovel {

// The other notations of a result cell, in one short line: the table, the
// 6-digit reference, the protocol address, the function codes, the bit and
// byte, and any warning for the S7-200 SMART. A location past the protocol
// range gives that warning alone.
QString locationTooltip(const AddressConversion &conversion);

} // namespace tarnovel
