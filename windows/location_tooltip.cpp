// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/location_tooltip.h"

#include <QStringList>

namespace tarnovel {
namespace {

QString tableName(ModbusTable table) {
    switch (table) {
    case ModbusTable::Coil:
        return QStringLiteral("线圈");
    case ModbusTable::DiscreteInput:
        return QStringLiteral("离散输入");
    case ModbusTable::InputRegister:
        return QStringLiteral("输入寄存器");
    case ModbusTable::HoldingRegister:
        break;
    }
    return QStringLiteral("保持寄存器");
}

QString vb(std::uint32_t byte) {
    return QStringLiteral("VB%1").arg(byte);
}

QString failureNote(Failure failure) {
    if (failure == Failure::BeyondProtocolRange) {
        return QStringLiteral("超出Modbus协议地址范围（0–65535），主站无法访问");
    }
    return QStringLiteral("该地址在Modbus中没有对应位置");
}

} // namespace

QString locationTooltip(const Result<AddressConversion> &result) {
    if (const auto *failure = failureOf(result)) {
        return failureNote(*failure);
    }
    const auto &[plc, location] = std::get<AddressConversion>(result);
    QStringList parts;

    QString where = tableName(location.table);
    const auto r5 = reference5(location);
    const auto r6 = reference6(location);
    if (r5 && r6) {
        where +=
            QStringLiteral(" %1（%2）").arg(*r5, 5, 10, QLatin1Char('0')).arg(*r6, 6, 10, QLatin1Char('0'));
    } else if (r6) {
        where += QStringLiteral(" %1").arg(*r6, 6, 10, QLatin1Char('0'));
    }
    parts << where;
    if (location.offset >= 0) {
        const QString hex = QStringLiteral("%1").arg(location.offset, 4, 16, QLatin1Char('0')).toUpper();
        parts << QStringLiteral("协议地址 %1（0x%2）").arg(location.offset).arg(hex);
    }
    const FunctionCodes codes = functionCodes(location.table);
    const auto code = [](std::uint8_t value) {
        return QStringLiteral("%1").arg(int(value), 2, 10, QLatin1Char('0'));
    };
    QString access = QStringLiteral("读 ") + code(codes.read);
    if (codes.write[0] != 0) {
        access += QStringLiteral(" / 写 %1、%2").arg(code(codes.write[0]), code(codes.write[1]));
    }
    parts << access;

    const bool high = location.half == ByteHalf::High;
    if (plc.area == PlcArea::VBit) {
        parts << QStringLiteral("第%1位，%2 %3")
                     .arg(int(*location.bit))
                     .arg(high ? QStringLiteral("高字节") : QStringLiteral("低字节"), vb(plc.byte));
    } else if (plc.area == PlcArea::VW) {
        parts << QStringLiteral("高字节 %1，低字节 %2").arg(vb(plc.byte), vb(plc.byte + 1));
    }

    if (has(location.warnings, Warning::BeyondFamilyLimit)) {
        parts << QStringLiteral("注意：S7-200 SMART 的Modbus从站库不映射此地址");
    }
    if (has(location.warnings, Warning::SixDigitOnly)) {
        parts << QStringLiteral("注意：超过5位地址范围，只能用6位地址");
    }
    if (has(location.warnings, Warning::BelowStart)) {
        parts << QStringLiteral("注意：低于通讯起始地址，主站无法访问");
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace tarnovel
