// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/conversion.h"

#include <array>
#include <string_view>

namespace tarnovel {

// The exact model's view of a table that Generate gave for these field
// texts: each row's PLC address as the table counts it (row 1 at the typed
// address rounded as the rows are), located with the window's start address
// for the S7-200 SMART.
std::array<Result<AddressConversion>, kRowCount> tableLocations(AreaKind kind, std::string_view addressText,
                                                                std::string_view startText,
                                                                const ConversionTable &table);

} // namespace tarnovel
