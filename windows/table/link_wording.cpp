// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/link_wording.h"

#include <QStringList>

#include <cstring>

namespace tarnovel::words {
namespace {

// What the slave library's limits are called for each table, for exception 02.
QString limitName(ModbusTable table) {
    switch (table) {
    case ModbusTable::Coil:
    case ModbusTable::DiscreteInput:
        return QStringLiteral("超出 MaxIQ");
    case ModbusTable::InputRegister:
        return QStringLiteral("超出 MaxAI");
    case ModbusTable::HoldingRegister:
        break;
    }
    return QStringLiteral("超出 MaxHold，或 PLC 的起始地址（HoldStart）与此处的起始地址不同");
}

QString twoHexDigits(int code) {
    return QStringLiteral("%1").arg(static_cast<unsigned>(code) & 0xFFU, 2, 16, QLatin1Char('0')).toUpper();
}

// Codes 05 and above, which the PLC's slave library does not send: a
// gateway or another slave may.
QString exceptionText(int code) {
    static const QStringList kNames = {
        QStringLiteral("未定义的异常码"),   QStringLiteral("非法功能"),
        QStringLiteral("非法数据地址"),     QStringLiteral("非法数据值"),
        QStringLiteral("从站设备故障"),     QStringLiteral("确认"),
        QStringLiteral("从站设备忙"),       QStringLiteral("否定确认"),
        QStringLiteral("存储奇偶校验错误"), QStringLiteral("未定义的异常码"),
        QStringLiteral("网关路径不可用"),   QStringLiteral("网关目标设备无响应")};
    const QString &name = code >= 0 && code < kNames.size() ? kNames.at(code) : kNames.front();
    return QStringLiteral("异常 %1（%2）").arg(twoHexDigits(code), name);
}

QString device(const plc::LinkSettings &link) {
    const auto *rtu = std::get_if<plc::RtuTarget>(&link.target);
    return rtu != nullptr ? QString::fromStdString(rtu->device) : QString();
}

// On a serial line the usual causes are the line's own settings and its wiring.
QString noReply(const plc::LinkSettings &link) {
    const QString waited = QStringLiteral("在连接设置的“超时”%1 毫秒内没有应答：")
                               .arg(static_cast<qlonglong>(link.timeout.count()));
    const auto *rtu = std::get_if<plc::RtuTarget>(&link.target);
    if (rtu == nullptr) {
        return waited + QStringLiteral("请检查站号 %1，以及从站是否按此地址配置").arg(link.unit);
    }
    const QString parity = rtu->parity == 'N'   ? QStringLiteral("无校验")
                           : rtu->parity == 'O' ? QStringLiteral("奇校验")
                                                : QStringLiteral("偶校验");
    return waited + QStringLiteral("请检查站号 %1、波特率 %2、%3、数据位 %4、停止位 %5 与 PLC 一致，"
                                   "接线（A/B 是否接反）和从站是否按此地址配置")
                        .arg(link.unit)
                        .arg(rtu->baud)
                        .arg(parity)
                        .arg(rtu->dataBits)
                        .arg(rtu->stopBits);
}

} // namespace

QString linkFailure(const plc::LinkFailure &failure, ModbusTable table, const plc::LinkSettings &link) {
    using plc::LinkError;
    const auto timeout = static_cast<qlonglong>(link.timeout.count());
    switch (failure.error) {
    case LinkError::ConnectionRefused:
        return QStringLiteral("连接被拒绝：该端口无人监听，或 PLC 的 Modbus TCP 服务器未开启");
    case LinkError::HostUnreachable:
        return QStringLiteral("主机不可达");
    case LinkError::NameNotResolved:
        return QStringLiteral("主机名无法解析为地址：请检查主机");
    case LinkError::Timeout:
        return noReply(link);
    case LinkError::ConnectionClosed:
        return QStringLiteral("应答未完成，PLC 就关闭了连接");
    case LinkError::IllegalFunction:
        return QStringLiteral("异常 01（非法功能）：PLC 不接受此功能码");
    case LinkError::IllegalAddress:
        return QStringLiteral("异常 02（非法数据地址）：可能%1").arg(limitName(table));
    case LinkError::IllegalValue:
        return QStringLiteral("异常 03（非法数据值）：请求的数量超出范围");
    case LinkError::DeviceFailure:
        return QStringLiteral("异常 04（从站设备故障）");
    case LinkError::OtherException:
        return exceptionText(failure.received);
    case LinkError::IncompleteReply:
        return QStringLiteral("%1 毫秒内应答未收完").arg(timeout);
    case LinkError::WrongTransaction:
        return QStringLiteral("对另一请求的应答：事务号 %1，而发出的是 %2")
            .arg(failure.received)
            .arg(failure.expected);
    case LinkError::NotModbus:
        return QStringLiteral("不是 Modbus 应答：协议号 %1，而 Modbus 为 0").arg(failure.received);
    case LinkError::WrongUnit:
        return QStringLiteral("来自另一从站的应答：站号 %1，而设置的站号是 %2")
            .arg(failure.received)
            .arg(failure.expected);
    case LinkError::WrongFunction:
        return QStringLiteral("应答的功能码为 %1，而发出的是 %2")
            .arg(twoHexDigits(failure.received), twoHexDigits(failure.expected));
    case LinkError::WrongLength:
        return QStringLiteral("应答格式错误：长度字段为 %1 字节，内容为 %2 字节")
            .arg(failure.received)
            .arg(failure.expected);
    case LinkError::WrongByteCount:
        return QStringLiteral("应答格式错误：%1 个数据字节，而请求的是 %2 个")
            .arg(failure.received)
            .arg(failure.expected);
    case LinkError::BadChecksum:
        return QStringLiteral("应答的 CRC 错误：请检查波特率、校验位和接线");
    case LinkError::DeviceMissing:
        return QStringLiteral("没有串口设备 %1").arg(device(link));
    case LinkError::DeviceBusy:
        return QStringLiteral("串口设备 %1 正被占用，或无权打开").arg(device(link));
    case LinkError::Stopped:
        return QStringLiteral("应答到来之前已停止");
    case LinkError::Other:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(failure.systemError));
}

QString notRead(const live::TagReading &reading, ModbusTable table, const plc::LinkSettings &link) {
    switch (reading.why) {
    case live::NotRead::None:
        return {};
    case live::NotRead::BelowStart:
        return QStringLiteral("低于通讯起始地址：主站无法读取");
    case live::NotRead::OutOfRange:
        return QStringLiteral("超出协议地址范围：未读取");
    case live::NotRead::LinkFailed:
        break;
    }
    return linkFailure(reading.failure, table, link);
}

} // namespace tarnovel::words
