// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/sim_wording.h"

#include "live_read/local_time.h"
#include "windows/common/location_words.h"

#include <QDateTime>

namespace tarnovel::words {
namespace {

QString clock(std::chrono::system_clock::time_point time) {
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count())
        .toString(QStringLiteral("HH:mm:ss"));
}

// The protocol addresses a write reached: "保持寄存器 122–123".
// The reference written, and the PLC address there: "40181（VW360）", or
// "40181–40183（VW360 起）" for several.
QString writtenPlace(const sim::ReceivedWrite &write, const ModbusSettings &settings) {
    const std::int64_t last =
        write.offset + static_cast<std::int64_t>(std::max<std::size_t>(write.values.size(), 1)) - 1;
    QString place = QString::fromStdString(referenceTextAt(write.table, write.offset));
    if (last != write.offset) {
        place += QStringLiteral("–") + QString::fromStdString(referenceTextAt(write.table, last));
    }
    const auto plc = plcAddressOf({write.table, write.offset, std::nullopt}, settings);
    if (failureOf(plc) == nullptr) {
        place += QStringLiteral("（%1%2）")
                     .arg(QString::fromStdString(plcText(std::get<PlcAddress>(plc), settings.family)),
                          last != write.offset ? QStringLiteral(" 起") : QString());
    }
    return place;
}

} // namespace

QString everyInterfaceWarning() {
    return QStringLiteral("0.0.0.0 在本机所有网络接口上监听：同一网络中的任何设备都能连接，并写入模拟 PLC。"
                          "只在 HMI 装在另一台电脑上时这样选。");
}

QString setupFailure(sim::SetupFailure failure, const sim::SlaveSetup &setup) {
    const QString family = familyName(setup.address.family);
    switch (failure) {
    case sim::SetupFailure::IqPastFamily:
        return QStringLiteral("MaxIQ %1 超出 %2 的 I/Q 范围").arg(setup.maxIq).arg(family);
    case sim::SetupFailure::AiPastFamily:
        return QStringLiteral("MaxAI %1 超出 %2 的输入寄存器范围").arg(setup.maxAi).arg(family);
    case sim::SetupFailure::HoldPastFamily:
        return QStringLiteral("MaxHold %1 加上 HR_Start_Offset 超出协议地址 65535").arg(setup.maxHold);
    case sim::SetupFailure::HoldPastVMemory:
        return QStringLiteral("MaxHold %1 从 VB%2 起超出 %3 最大 CPU 的 V 存储区（到 VB%4，最多 %5 个字）")
            .arg(setup.maxHold)
            .arg(setup.address.start)
            .arg(family)
            .arg(familyMap(setup.address.family).lastVByte)
            .arg(sim::defaultSetup(setup.address).maxHold);
    case sim::SetupFailure::UnitOutOfRange:
        return QStringLiteral("站号 %1 超出 0 到 247").arg(setup.unit);
    case sim::SetupFailure::NoHoldArea:
        return QStringLiteral(
                   "%1 需要 MB_HOLD_REG 的区域才能模拟保持寄存器：请在点表中填写，或把 MaxHold 设为 0")
            .arg(family);
    }
    return {};
}

QString serveFailure(const sim::ServeError &error, const QString &host, int port) {
    const QString place = QStringLiteral("%1:%2").arg(host).arg(port);
    switch (error.failure) {
    case sim::ServeFailure::AddressInUse:
        return QStringLiteral("端口 %1 已被占用：请换一个端口，例如 %2")
            .arg(port)
            .arg(port == 1502 ? 1503 : 1502);
    case sim::ServeFailure::PortNeedsRights:
        return QStringLiteral("端口 %1 低于 1024，普通用户不能监听：请换一个端口，例如 1502，"
                              "并在 HMI 中填写同一端口")
            .arg(port);
    case sim::ServeFailure::BadHost:
        return QStringLiteral("%1 不是本机的地址：请填写 127.0.0.1、本机的某个 IP 地址或 0.0.0.0").arg(host);
    case sim::ServeFailure::CannotListen:
    case sim::ServeFailure::CannotOpenDevice:
        break;
    }
    return QStringLiteral("无法在 %1 上监听（系统错误 %2）").arg(place).arg(error.error);
}

QString valueFailure(sim::ValueFailure failure, DataType type, const QString &text) {
    const QString name = QString::fromUtf8(typeName(type));
    switch (failure) {
    case sim::ValueFailure::NotANumber:
        return QStringLiteral("“%1”不是 %2 的数值").arg(text.trimmed(), name);
    case sim::ValueFailure::OutOfRange:
        return QStringLiteral("%1 超出 %2 的范围").arg(text.trimmed(), name);
    case sim::ValueFailure::NotABool:
        return QStringLiteral("BOOL 只取 0、1、true、false、on 或 off，不取“%1”").arg(text.trimmed());
    }
    return {};
}

QString generatorFailure(sim::GeneratorFailure failure, const QString &text) {
    switch (failure) {
    case sim::GeneratorFailure::UnknownWave:
        return QStringLiteral("“%1”不是生成器：可用 ramp、sine、toggle、count").arg(text.trimmed());
    case sim::GeneratorFailure::WrongArguments:
        return QStringLiteral("“%1”的参数不对：ramp(0,100,10s)、sine(-1,1,5s)、toggle(1s)、count(1,1s)")
            .arg(text.trimmed());
    case sim::GeneratorFailure::BadPeriod:
        return QStringLiteral("“%1”的周期须大于 0 并带单位 ms、s 或 min").arg(text.trimmed());
    case sim::GeneratorFailure::EmptyRange:
        return QStringLiteral("“%1”的上限须大于下限").arg(text.trimmed());
    }
    return {};
}

QString unreachable(sim::SlaveException exception, ModbusTable table) {
    if (exception != sim::SlaveException::IllegalAddress) {
        return QStringLiteral("模拟 PLC 不提供此地址");
    }
    switch (table) {
    case ModbusTable::Coil:
    case ModbusTable::DiscreteInput:
        return QStringLiteral("超出 MaxIQ：模拟 PLC 对此地址回答异常 02");
    case ModbusTable::InputRegister:
        return QStringLiteral("超出 MaxAI：模拟 PLC 对此地址回答异常 02");
    case ModbusTable::HoldingRegister:
        break;
    }
    return QStringLiteral("超出 MaxHold 或在起始地址之前：模拟 PLC 对此地址回答异常 02");
}

QString servingText(const QString &listening, int clients, std::uint64_t perSecond) {
    return QStringLiteral("模拟 PLC：%1 · %2 个客户端 · %3 次请求/秒")
        .arg(listening)
        .arg(clients)
        .arg(static_cast<qulonglong>(perSecond));
}

QString strayWriteNote(const sim::ReceivedWrite &write, const ModbusSettings &settings) {
    return QStringLiteral("；%1 写入 %2，点表中没有对应的行")
        .arg(clock(write.time), writtenPlace(write, settings));
}

QString otherUnitNote(const sim::ConnectionEvent &event, int unit) {
    return QStringLiteral("；%1 %2 请求站号 %3，本模拟 PLC 的站号为 %4，不作应答")
        .arg(clock(event.time), QString::fromStdString(event.client))
        .arg(event.unit)
        .arg(unit);
}

QString refusedClientNote(const sim::ConnectionEvent &event) {
    return QStringLiteral("；%1 拒绝了 %2：同时连接的客户端已达上限")
        .arg(clock(event.time), QString::fromStdString(event.client));
}

QString badValuesNote(std::size_t rows) {
    return QStringLiteral("；%1 行的数值列无法使用，见该行“数值”的提示").arg(static_cast<qulonglong>(rows));
}

QString stoppedText() {
    return QStringLiteral("模拟 PLC 已停止");
}

QString stoppedForTableText() {
    return QStringLiteral("模拟 PLC 已停止：点表已重新转换");
}

QString generatorNote(const sim::Generator &generator) {
    return QStringLiteral("生成器：%1").arg(QString::fromStdString(sim::generatorText(generator)));
}

QString waveName(sim::Wave wave) {
    switch (wave) {
    case sim::Wave::Ramp:
        return QStringLiteral("斜坡 ramp");
    case sim::Wave::Sine:
        return QStringLiteral("正弦 sine");
    case sim::Wave::Toggle:
        return QStringLiteral("翻转 toggle");
    case sim::Wave::Count:
        break;
    }
    return QStringLiteral("计数 count");
}

std::string waveExample(sim::Wave wave) {
    switch (wave) {
    case sim::Wave::Ramp:
        return "ramp(0,100,10s)";
    case sim::Wave::Sine:
        return "sine(0,100,10s)";
    case sim::Wave::Toggle:
        return "toggle(2s)";
    case sim::Wave::Count:
        break;
    }
    return "count(1,1s)";
}

QString wavePrompt(sim::Wave wave) {
    const QString period = QStringLiteral("周期带单位 ms、s 或 min。");
    switch (wave) {
    case sim::Wave::Ramp:
        return QStringLiteral("ramp(下限,上限,周期)：每个周期从下限升到上限，再从下限开始。") + period;
    case sim::Wave::Sine:
        return QStringLiteral("sine(下限,上限,周期)：在下限与上限之间按正弦变化，从中间开始。") + period;
    case sim::Wave::Toggle:
        return QStringLiteral("toggle(周期)：0 与 1 各占半个周期。") + period;
    case sim::Wave::Count:
        break;
    }
    return QStringLiteral("count(步长,周期)：从 0 起每个周期加一个步长，按类型回绕。") + period;
}

QString constantPrompt(std::optional<DataType> type) {
    return type ? QStringLiteral("%1 数值：").arg(QString::fromUtf8(typeName(*type)))
                : QStringLiteral("数值：");
}

QString writtenNote(const sim::ReceivedWrite &write) {
    return QStringLiteral("%1 由 %2 写入（功能码 %3）")
        .arg(QString::fromStdString(live::isoLocalTime(write.time)), QString::fromStdString(write.client))
        .arg(write.function, 2, 10, QLatin1Char('0'));
}

} // namespace tarnovel::words
