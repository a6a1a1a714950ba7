// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/conversion/area_design.h"

#include "windows/conversion/twips.h"

#include <array>

namespace tarnovel {

namespace {

constexpr int kRowTop = 960;
constexpr int kRowPitch = 720;
constexpr int kCellHeight = 495;
constexpr int kPlcCellWidth = 1335;
constexpr int kModbusCellWidth = 1815;
constexpr int kHeaderTop = 360;
constexpr int kHeaderWidth = 1815;
constexpr int kHeaderHeight = 375;
constexpr double kPrefixPoints = 21.75;

constexpr int rowTop(int row) {
    return kRowTop + kRowPitch * (row - 1);
}

const std::array<AreaDesign, 4> &designs() {
    static const std::array<AreaDesign, 4> all = {{
        {AreaKind::VBit,
         QStringLiteral("V位地址区"),
         QStringLiteral("V 位地址"),
         QStringLiteral("V"),
         QStringLiteral("0.0"),
         true,
         1080,
         3240,
         720,
         3480,
         {5610, 7935}},
        {AreaKind::VWord,
         QStringLiteral("V字地址区"),
         QStringLiteral("V 字地址"),
         QStringLiteral("VW"),
         QStringLiteral("0"),
         true,
         1080,
         3240,
         720,
         3480,
         {5610, 7905}},
        {AreaKind::IBit,
         QStringLiteral("I位地址区"),
         QStringLiteral("I 位地址"),
         QStringLiteral("I"),
         QStringLiteral("0.0"),
         false,
         960,
         3120,
         600,
         3360,
         {5475, 7935}},
        {AreaKind::QBit,
         QStringLiteral("Q位地址区"),
         QStringLiteral("Q 位地址"),
         QStringLiteral("Q"),
         QStringLiteral("0.0"),
         false,
         960,
         3120,
         600,
         3360,
         {5475, 7965}},
    }};
    return all;
}

} // namespace

TwipsRect AreaDesign::plcCell(int row) const {
    return {plcColumn, rowTop(row), kPlcCellWidth, kCellHeight};
}

TwipsRect AreaDesign::modbusCell(int row) const {
    return {modbusColumn, rowTop(row), kModbusCellWidth, kCellHeight};
}

LabelDesign AreaDesign::rowPrefixLabel(int row) const {
    switch (kind) {
    case AreaKind::VBit:
        return {rowPrefix, {600, rowTop(row), 255, kCellHeight}, kPrefixPoints};
    case AreaKind::VWord: {
        const bool wide = row == 1 || row == 6 || row == 7;
        return {rowPrefix, {480, rowTop(row) + 120, wide ? 615 : 495, kCellHeight}, kHeaderPoints};
    }
    case AreaKind::IBit:
    case AreaKind::QBit:
        break;
    }
    return {rowPrefix, {480, rowTop(row), 255, kCellHeight}, kPrefixPoints};
}

const AreaDesign &areaDesign(AreaKind kind) {
    for (const auto &design : designs()) {
        if (design.kind == kind) {
            return design;
        }
    }
    return designs().front();
}

LabelDesign startAddressCaption() {
    return {QStringLiteral("通讯起始地址"), {960, 6600, 1695, 375}, 12.0};
}

LabelDesign startAddressPrefix() {
    return {QStringLiteral("VB"), {480, 6960, 495, kCellHeight}, kPrefixPoints};
}

TwipsRect startAddressField() {
    return {1080, 6960, kPlcCellWidth, kCellHeight};
}

TwipsRect generateButtonRect(const AreaDesign &design) {
    return {design.buttonX, 6960, 1575, kCellHeight};
}

LabelDesign leftHeaderLabel(const AreaDesign &design) {
    return {design.leftHeader, {design.leftHeaderX, kHeaderTop, kHeaderWidth, kHeaderHeight}, kHeaderPoints};
}

LabelDesign rightHeaderLabel(const AreaDesign &design) {
    return {QStringLiteral("Modbus地址"),
            {design.modbusColumn, kHeaderTop, kHeaderWidth, kHeaderHeight},
            kHeaderPoints};
}

} // namespace tarnovel
