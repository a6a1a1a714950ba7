// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/failure_text.h"

namespace tarnovel {

QString failureText(AreaKind kind, Failure failure) {
    switch (failure) {
    case Failure::EmptyAddress:
        switch (kind) {
        case AreaKind::IBit:
            return QStringLiteral("请输入I地址 !");
        case AreaKind::QBit:
            return QStringLiteral("请输入Q地址 !");
        case AreaKind::VBit:
        case AreaKind::VWord:
            break;
        }
        return QStringLiteral("请输入V地址 !");
    case Failure::EmptyStart:
        return QStringLiteral("请输入通讯起始地址 !");
    case Failure::AddressNotNumber:
        return QStringLiteral("地址只能由数字和小数点组成 !");
    case Failure::StartNotNumber:
        return QStringLiteral("通讯起始地址必须是数字 !");
    case Failure::AddressOutOfRange:
        return QStringLiteral("地址超出可计算范围 !");
    case Failure::StartOutOfRange:
        return QStringLiteral("通讯起始地址超出可计算范围 !");
    default:
        // Every other refusal of an address is the classic one.
        return QStringLiteral("输 入 地 址 错 误 !");
    }
}

} // namespace tarnovel
