// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/conversion/failure_text.h"

namespace tarnovel {

QString failureText(AreaKind kind, InputFailure failure) {
    switch (failure) {
    case InputFailure::EmptyAddress:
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
    case InputFailure::EmptyStart:
        return QStringLiteral("请输入通讯起始地址 !");
    case InputFailure::AddressNotNumber:
        return QStringLiteral("地址只能由数字和小数点组成 !");
    case InputFailure::StartNotNumber:
        return QStringLiteral("通讯起始地址必须是数字 !");
    case InputFailure::AddressOutOfRange:
        return QStringLiteral("地址超出可计算范围 !");
    case InputFailure::StartOutOfRange:
        return QStringLiteral("通讯起始地址超出可计算范围 !");
    case InputFailure::WrongAddress:
        break;
    }
    return QStringLiteral("输 入 地 址 错 误 !");
}

} // namespace tarnovel
