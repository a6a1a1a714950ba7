// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/location_words.h"

namespace tarnovel::words {
namespace {

QString vb(std::uint32_t byte) {
    return QStringLiteral("VB%1").arg(byte);
}

QString twoDigits(std::uint8_t code) {
    return QStringLiteral("%1").arg(int(code), 2, 10, QLatin1Char('0'));
}

// Refused rather than guessed: the two ways other tools read the text.
QString twoReadings(Failure failure, std::string_view input) {
    const auto [first, second] = ambiguousReadings(input);
    const QString shown = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())).trimmed();
    const QString text =
        failure == Failure::ShortForm
            ? QStringLiteral("%1 有两种读法：Kepware 简写为 %2，去掉前导零则为 %3；请写出完整的5位地址")
            : QStringLiteral("%1 有两种读法：从1计数（如 Ignition）为 %2，从0计数（如此处带空格的写法）为 "
                             "%3；请写出完整地址");
    return text.arg(shown, QString::fromStdString(first), QString::fromStdString(second));
}

} // namespace

QString familyName(CpuFamily family) {
    return family == CpuFamily::S7_200 ? QStringLiteral("S7-200") : QStringLiteral("S7-200 SMART");
}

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

QString protocolAddress(std::int64_t offset) {
    const QString hex = QStringLiteral("%1").arg(offset, 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("%1（0x%2）").arg(offset).arg(hex);
}

QString functionCodes(ModbusTable table) {
    const FunctionCodes codes = tarnovel::functionCodes(table);
    QString access = QStringLiteral("读 ") + twoDigits(codes.read);
    if (codes.write[0] != 0) {
        access += QStringLiteral(" / 写 %1、%2").arg(twoDigits(codes.write[0]), twoDigits(codes.write[1]));
    }
    return access;
}

QString bitNumber(std::uint8_t bit) {
    return QStringLiteral("第%1位").arg(int(bit));
}

QString byteHalves(const AddressConversion &conversion) {
    const auto &[plc, location] = conversion;
    if (plc.area == PlcArea::VW) {
        const auto bytes = bytesOfWord(plc);
        return QStringLiteral("高字节 %1，低字节 %2").arg(vb(bytes[0].byte), vb(bytes[1].byte));
    }
    if (location.half == ByteHalf::None) {
        return {};
    }
    const QString half =
        location.half == ByteHalf::High ? QStringLiteral("高字节") : QStringLiteral("低字节");
    return half + QLatin1Char(' ') + vb(plc.byte);
}

QStringList warnings(const Warnings &warnings, CpuFamily family) {
    QStringList texts;
    if (has(warnings, Warning::BeyondFamilyLimit)) {
        texts << QStringLiteral("%1 的Modbus从站库不映射此地址").arg(familyName(family));
    }
    if (has(warnings, Warning::SixDigitOnly)) {
        texts << QStringLiteral("超过5位地址范围，只能用6位地址");
    }
    if (has(warnings, Warning::BelowStart)) {
        texts << QStringLiteral("低于通讯起始地址，主站无法访问");
    }
    return texts;
}

QString failureReason(Failure failure, std::string_view input) {
    switch (failure) {
    case Failure::EmptyText:
        return QStringLiteral("请输入地址，例如 V100.0、VW100、VD100、I12.3、40051.08、hr 50");
    case Failure::UnknownArea:
        return QStringLiteral("无法识别的地址区：可用 I、Q、IB、QB、AIW、V、VB、VW、VD，或Modbus地址");
    case Failure::UnmappedArea:
        return QStringLiteral("Modbus从站库不映射该区：I、Q 为离散输入和线圈，其他存储区请复制到 V 区");
    case Failure::UnmappedIoWord:
        return QStringLiteral(
            "Modbus从站库只按位映射 I、Q：请用 I12.0 或 IB12（离散输入）、Q0.0 或 QB0（线圈）");
    case Failure::ShortForm:
    case Failure::TableNumberJoined:
        return twoReadings(failure, input);
    case Failure::Malformed:
        break;
    case Failure::MissingBit:
        return QStringLiteral("位地址要写出位号，例如 I12.3、V100.0");
    case Failure::BitAboveSeven:
        return QStringLiteral("位号只能是 0–7");
    case Failure::OddAnalogInput:
        return QStringLiteral("AIW 的字节号必须是偶数");
    case Failure::WordStraddles:
        return QStringLiteral("字节号与通讯起始地址奇偶不同：该字跨两个寄存器");
    case Failure::NumberTooLarge:
        return QStringLiteral("数字超出32位范围");
    case Failure::ReferenceLength:
        return QStringLiteral("Modbus地址应为5位或6位数字");
    case Failure::ReferenceZero:
        return QStringLiteral("Modbus地址从1开始，没有第0号");
    case Failure::ReferenceOutside:
        return QStringLiteral("不属于任何Modbus区：5位或6位地址以 0、1、3 或 4 开头");
    case Failure::BitSuffixAbove15:
        return QStringLiteral("寄存器的位号只能是 00–15");
    case Failure::BitSuffixNotHolding:
        return QStringLiteral("只有保持寄存器可以带位号");
    case Failure::BeyondProtocolRange:
        return QStringLiteral("超出Modbus协议地址范围（0–65535），主站无法访问");
    case Failure::TypeDoesNotFit:
        return QStringLiteral("数据类型与地址不符");
    }
    return QStringLiteral("地址格式不正确");
}

} // namespace tarnovel::words
