// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <string>
#include <string_view>

// The command line's own English texts for the model's codes.
namespace tarnovel::cli {

// Why `input` gave no conversion; names the registers where that helps.
std::string failureText(Failure failure, std::string_view input, const ModbusSettings &settings);

// The warnings of a location, joined with "; "; empty when there are none.
void appendWarnings(std::string &out, const AddressConversion &conversion, const ModbusSettings &settings);

// A type cell that names no data type.
std::string unknownTypeText(std::string_view cell);

std::string_view tableText(ModbusTable table);
std::string_view familyText(CpuFamily family);

} // namespace tarnovel::cli
