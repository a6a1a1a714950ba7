// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/location_tooltip.h"

#include "windows/location_words.h"

#include <QStringList>

namespace tarnovel {

QString locationTooltip(const Result<AddressConversion> &result) {
    if (const auto *failure = failureOf(result)) {
        return *failure == Failure::BeyondProtocolRange ? words::failureReason(*failure)
                                                        : QStringLiteral("该地址在Modbus中没有对应位置");
    }
    const auto &conversion = std::get<AddressConversion>(result);
    const auto &[plc, location] = conversion;
    QStringList parts;

    QString where = words::tableName(location.table);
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
        parts << QStringLiteral("协议地址 ") + words::protocolAddress(location.offset);
    }
    parts << words::functionCodes(location.table);
    if (plc.area == PlcArea::VBit) {
        parts << words::bitNumber(*location.bit) + QStringLiteral("，") + words::byteHalves(conversion);
    } else if (plc.area == PlcArea::VW) {
        parts << words::byteHalves(conversion);
    }
    for (const QString &warning : words::warnings(location.warnings, CpuFamily::Smart)) {
        parts << QStringLiteral("注意：") + warning;
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace tarnovel
