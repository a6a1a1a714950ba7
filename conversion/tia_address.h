// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/failure.h"
#include "conversion/plc_address.h"

#include <string_view>

namespace tarnovel {

// An S7-1200/1500 address as TIA Portal writes it, the % optional and the
// text already trimmed: %I0.0, IB2, %IW64, %ID64, %Q0.0, %QB1, %M10.3, %MB10,
// %MW100, %MD104, %DB10.DBX0.3, %DB10.DBB3, %DB10.DBW20, %DB10.DBD8.
Result<PlcAddress> parseTiaAddress(std::string_view text);

} // namespace tarnovel
