// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "live_read/read_session.h"
#include "plc_link/link_failure.h"
#include "plc_link/link_settings.h"

#include <QString>

// The Chinese words for a failed connection or request: what the command
// line says, with the windows' names for the settings it points to.
namespace tarnovel::words {

// Why a request of `table` over `link` failed.
QString linkFailure(const plc::LinkFailure &failure, ModbusTable table, const plc::LinkSettings &link);

// Why a tag of `table` has no value after a read; empty when it has one.
QString notRead(const live::TagReading &reading, ModbusTable table, const plc::LinkSettings &link);

} // namespace tarnovel::words
