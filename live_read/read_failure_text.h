// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "live_read/read_session.h"
#include "plc_link/link_settings.h"

#include <string>

namespace tarnovel::live {

// A failed request in English, as tarnovel-cli says it and a read log's
// error cell holds it: both are read by the same people and scripts.
std::string linkFailureText(const plc::LinkFailure &failure, ModbusTable table,
                            const plc::LinkSettings &link);

// Why a tag has no value, in words.
std::string notReadText(const TagReading &reading, ModbusTable table, const plc::LinkSettings &link);

} // namespace tarnovel::live
