// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <QString>
#include <QStringList>

#include <string_view>

// The Chinese words for a place in Modbus, shared by the result cells'
// tooltips and the look-up window, so that both say the same thing.
namespace tarnovel::words {

QString familyName(CpuFamily family);         // "S7-200", "S7-200 SMART", "S7-1200" or "S7-1500"
QString tableName(ModbusTable table);         // 线圈, 离散输入, 输入寄存器, 保持寄存器
QString protocolAddress(std::int64_t offset); // "50（0x0032）"
QString functionCodes(ModbusTable table);     // "读 03 / 写 06、16"
QString bitNumber(std::uint8_t bit);          // "第8位"
// Which byte of its register a V bit or VB is, or a VW's two bytes.
QString byteHalves(const AddressConversion &conversion, CpuFamily family = CpuFamily::Smart);
// Each warning, without a leading 注意.
QStringList warnings(const Warnings &warnings, CpuFamily family);
QStringList warnings(const Warnings &warnings, const ModbusSettings &settings);
// Why a text names no place in Modbus.
QString failureReason(Failure failure, std::string_view input = {});
QString failureReason(Failure failure, std::string_view input, const ModbusSettings &settings);
// The rule that gave a result: "S7-1200 MB_SERVER：40001 是 MB_HOLD_REG 的首字 %DB10.DBW0".
QString ruleText(const ModbusSettings &settings);

} // namespace tarnovel::words
