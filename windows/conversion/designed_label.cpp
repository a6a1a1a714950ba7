// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/conversion/designed_label.h"

#include "windows/common/song_font.h"

#include <QLabel>

namespace tarnovel {

QLabel *createDesignedLabel(QWidget *parent, const LabelDesign &design, const QString &objectName) {
    auto *label = new QLabel(design.text, parent);
    if (!objectName.isEmpty()) {
        label->setObjectName(objectName);
    }
    label->setFont(songFont(design.points));
    label->setGeometry(design.rect.pixels());
    // The layout was designed for labels that draw from their top-left
    // corner; Qt's default would centre the text vertically instead.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace tarnovel
