// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/conversion/twips.h"

#include <QString>

class QLabel;
class QWidget;

namespace tarnovel {

struct LabelDesign {
    QString text;
    TwipsRect rect;
    double points;
};

// Every fixed label of the windows is made here: its text in the Song face
// at its size, drawn from the top-left of its designed rectangle.
QLabel *createDesignedLabel(QWidget *parent, const LabelDesign &design, const QString &objectName = {});

} // namespace tarnovel
