// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "plc_sim/sim_server.h"
#include "plc_sim/sim_slave.h"
#include "plc_sim/slave_setup.h"
#include "plc_sim/value_encoding.h"
#include "plc_sim/value_generator.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// The words of 模拟 PLC in the 点表 window: its dialog's warnings, why it
// could not serve, what a value typed in 数值 is refused for, and how the
// serving goes.
namespace tarnovel::words {

// Listening on every interface lets any machine on the network write.
QString everyInterfaceWarning();
// Why the slave cannot be set up as the dialog gives it.
QString setupFailure(sim::SetupFailure failure, const sim::SlaveSetup &setup);
// Why serving on `host:port` did not start.
QString serveFailure(const sim::ServeError &error, const QString &host, int port);
// Why a value typed for a type is refused.
QString valueFailure(sim::ValueFailure failure, DataType type, const QString &text);
QString generatorFailure(sim::GeneratorFailure failure, const QString &text);
// A row whose address the slave does not serve, and the exception a read of it gets.
QString unreachable(sim::SlaveException exception, ModbusTable table);

// "模拟 PLC：127.0.0.1:1502 · 2 个客户端 · 35 次请求/秒".
QString servingText(const QString &listening, int clients, std::uint64_t perSecond);
// After the serving text: a write no row covers.
QString strayWriteNote(const sim::ReceivedWrite &write, const ModbusSettings &settings);
// After the serving text: a client that asks for another unit id, left unanswered.
QString otherUnitNote(const sim::ConnectionEvent &event, int unit);
// After the serving text: a client closed at once, as the most were connected.
QString refusedClientNote(const sim::ConnectionEvent &event);
// After the serving text: rows whose value column did not give a value.
QString badValuesNote(std::size_t rows);
// Serving stopped, and why when it was not asked.
QString stoppedText();
QString stoppedForTableText();
// A generator's row, as the 数值 cell's tooltip.
QString generatorNote(const sim::Generator &generator);
// 生成器 ▸'s entries, the text each starts with and what its input asks.
QString waveName(sim::Wave wave);
std::string waveExample(sim::Wave wave);
QString wavePrompt(sim::Wave wave);
// 常数…'s input, for a row shown as `type`.
QString constantPrompt(std::optional<DataType> type);
// A written row, as the 数值 cell's tooltip.
QString writtenNote(const sim::ReceivedWrite &write);

} // namespace tarnovel::words
