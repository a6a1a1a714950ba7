// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/window_rows.h"
#include "windows/conversion/designed_label.h"
#include "windows/conversion/twips.h"

#include <QSize>
#include <QString>

// What differs between the four conversion windows, with every rectangle in
// twips as designed.
namespace tarnovel {

struct AreaDesign {
    AreaKind kind;
    QString name;        // 位地址区 window name, also in the caption
    QString leftHeader;  // Label2(0)
    QString rowPrefix;   // Label1(0..7)
    QString defaultText; // Text2 at start
    bool hasStartAddress;
    int plcColumn;    // x1
    int modbusColumn; // x2
    int leftHeaderX;
    int buttonX;
    QSize clientTwips;

    TwipsRect plcCell(int row) const; // row 1 is Text2
    TwipsRect modbusCell(int row) const;
    LabelDesign rowPrefixLabel(int row) const;
};

const AreaDesign &areaDesign(AreaKind kind);

inline constexpr double kCellPoints = 15.75;
inline constexpr double kHeaderPoints = 18.0;
inline constexpr double kButtonPoints = 14.25;

// Shared by the V windows: the start-address group.
LabelDesign startAddressCaption(); // Label1(8)
LabelDesign startAddressPrefix();  // Label1(9)
TwipsRect startAddressField();     // Text3
TwipsRect generateButtonRect(const AreaDesign &design);
LabelDesign leftHeaderLabel(const AreaDesign &design);
LabelDesign rightHeaderLabel(const AreaDesign &design);

} // namespace tarnovel
