// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/conversion/location_tooltip.h"

#include "windows/common/location_words.h"

#include <QStringList>

namespace tarnovel {

QString locationTooltip(const AddressConversion &conversion) {
    const auto &[plc, location] = conversion;
    if (has(location.warnings, Warning::BeyondProtocolRange)) {
        return words::failureReason(Failure::BeyondProtocolRange);
    }
    QStringList parts;

    QString where = words::tableName(location.table);
    const auto r5 = reference5(location);
    const auto r6 = reference6(location);
    if (r5 && r6) {
        where += QStringLiteral(" %1（%2）")
                     .arg(QString::fromStdString(referenceText(*r5, 5)),
                          QString::fromStdString(referenceText(*r6, 6)));
    } else if (r6) {
        where += QLatin1Char(' ') + QString::fromStdString(referenceText(*r6, 6));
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
