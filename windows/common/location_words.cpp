// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/location_words.h"

#include <algorithm>

namespace tarnovel::words {
namespace {

QString named(const PlcAddress &address, CpuFamily family) {
    return QString::fromStdString(plcText(address, family));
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
    const std::string_view title = familyMap(family).title;
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

QString ruleText(const ModbusSettings &settings) {
    const QString family = familyName(settings.family);
    if (!isTia(settings.family)) {
        return QStringLiteral("%1 Modbus从站库：40001 是 VB%2 起的字").arg(family).arg(settings.start);
    }
    if (!hasHoldArea(settings)) {
        return QStringLiteral("%1 MB_SERVER：保持寄存器在 MB_HOLD_REG 区域，尚未指定").arg(family);
    }
    return QStringLiteral("%1 MB_SERVER：%2 是 MB_HOLD_REG 的首字 %3")
        .arg(family, QString::fromStdString(referenceText(40001 + std::min(settings.holdOffset, 9998U), 5)),
             QString::fromStdString(holdAreaText(settings)));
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

QString byteHalves(const AddressConversion &conversion, CpuFamily family) {
    const auto &[plc, location] = conversion;
    const AreaShape shape = areaShape(plc.area);
    if (shape.memory && shape.bytes == 2) {
        const auto bytes = bytesOfWord(plc);
        return QStringLiteral("高字节 %1，低字节 %2").arg(named(bytes[0], family), named(bytes[1], family));
    }
    if (location.half == ByteHalf::None) {
        return {};
    }
    const QString half =
        location.half == ByteHalf::High ? QStringLiteral("高字节") : QStringLiteral("低字节");
    const PlcAddress byte{shape.memory == HeldMemory::DB  ? PlcArea::DBB
                          : shape.memory == HeldMemory::M ? PlcArea::MB
                                                          : PlcArea::VB,
                          plc.byte, 0, plc.block};
    return half + QLatin1Char(' ') + named(byte, family);
}

QStringList warnings(const Warnings &warnings, CpuFamily family) {
    ModbusSettings settings;
    settings.family = family;
    return words::warnings(warnings, settings);
}

QStringList warnings(const Warnings &warnings, const ModbusSettings &settings) {
    const bool tia = isTia(settings.family);
    QStringList texts;
    if (has(warnings, Warning::BeyondFamilyLimit)) {
        texts << (tia ? QStringLiteral("%1 的 MB_SERVER 不映射此地址")
                      : QStringLiteral("%1 的Modbus从站库不映射此地址"))
                     .arg(familyName(settings.family));
    }
    if (has(warnings, Warning::SixDigitOnly)) {
        texts << QStringLiteral("超过5位地址范围，只能用6位地址");
    }
    if (has(warnings, Warning::BelowStart)) {
        texts << (tia ? QStringLiteral("低于 MB_HOLD_REG 的首字，PLC 回复地址错误")
                      : QStringLiteral("低于通讯起始地址，主站无法访问"));
    }
    if (has(warnings, Warning::BeyondHoldArea)) {
        texts << (tia ? QStringLiteral("超出 MB_HOLD_REG 区域（%1 个字）")
                      : QStringLiteral("超出 MaxHold（%1 个字）"))
                     .arg(settings.holdWords.value_or(0));
    }
    return texts;
}

namespace {

// The S7-1200/1500's own words where the S7-200's name V memory or AIW.
QString tiaReason(Failure failure) {
    switch (failure) {
    case Failure::EmptyText:
        return QStringLiteral("请输入地址，例如 %I0.0、%IW64、%MW100、%DB10.DBW20、40011、hr 10");
    case Failure::UnknownArea:
        return QStringLiteral(
            "无法识别的地址区：可用 I、Q、IB、QB、IW、ID、M、MB、MW、MD、DB10.DBX/DBB/DBW/DBD，或Modbus地址");
    case Failure::UnmappedArea:
        return QStringLiteral("MB_SERVER 不映射定时器、计数器和局部数据：请复制到 MB_HOLD_REG 区域");
    case Failure::MissingBit:
        return QStringLiteral("位地址要写出位号，例如 %I0.3、%M10.3、%DB10.DBX0.3");
    case Failure::OddAnalogInput:
        return QStringLiteral("IW、ID 的字节号必须是偶数：30001 是 IW0，30002 是 IW2");
    case Failure::WordStraddles:
        return QStringLiteral("字节号与 MB_HOLD_REG 首字奇偶不同：该字跨两个寄存器");
    case Failure::OtherFamily:
        return QStringLiteral("这是 S7-200 的地址：请选 S7-200 或 S7-200 SMART，或写 %MW100、%DB10.DBW20");
    default:
        return {};
    }
}

} // namespace

QString failureReason(Failure failure, std::string_view input, const ModbusSettings &settings) {
    if (isTia(settings.family)) {
        const QString own = tiaReason(failure);
        if (!own.isEmpty()) {
            return own;
        }
    }
    switch (failure) {
    case Failure::OutsideHoldArea:
        return QStringLiteral("不在 MB_HOLD_REG 区域（%1）内：只有该区域的存储器是保持寄存器")
            .arg(QString::fromStdString(holdAreaText(settings)));
    case Failure::BelowHoldOffset:
        return QStringLiteral("低于 HR_Start_Offset %1 对应的首个保持寄存器：PLC 回复地址错误")
            .arg(settings.holdOffset);
    case Failure::TypeNotInFamily:
        return QStringLiteral("%1 没有此数据类型：LREAL 属 S7-1200/1500，LINT、ULINT、LWORD 属 S7-1500")
            .arg(familyName(settings.family));
    default:
        return failureReason(failure, input);
    }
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
    case Failure::SymbolicName:
        return QStringLiteral(
            "符号名没有偏移量（优化的数据块没有绝对地址）：请用非优化数据块的绝对地址，例如 "
            "%DB10.DBW20");
    case Failure::OtherFamily:
        return QStringLiteral("这是 S7-1200/1500 的地址：请在 PLC 型号中选 S7-1200 或 S7-1500");
    case Failure::OutputWord:
        return QStringLiteral("MB_SERVER 只按位映射输出：请用 Q0.0 或 QB0（线圈）");
    case Failure::PeripheralArea:
        return QStringLiteral("外设 I/O 不在 MB_SERVER 映射的过程映像内：请用 I、IW 或 Q");
    case Failure::NoHoldArea:
        return QStringLiteral("请先填写 MB_HOLD_REG 区域，例如 DB10.DBW0、MW100 或 P#DB10.DBX0.0 WORD 100");
    case Failure::OutsideHoldArea:
        return QStringLiteral("不在 MB_HOLD_REG 区域内：只有该区域的存储器是保持寄存器");
    case Failure::BelowHoldOffset:
        return QStringLiteral("低于 HR_Start_Offset 对应的首个保持寄存器：PLC 回复地址错误");
    case Failure::TypeNotInFamily:
        return QStringLiteral("此 PLC 型号没有该数据类型");
    }
    return QStringLiteral("地址格式不正确");
}

} // namespace tarnovel::words
