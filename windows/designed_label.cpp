// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/designed_label.h"

#include "windows/song_font.h"

#include <QLabel>

namespace tarnovel {

QLabel *createDesignedLabel(QWidget *parent, const LabelDesign &design, const QString &objectName) {
    auto *label = new QLabel(design.text, parent);
    if (!objectName.isEmpty()) {
        label->setObjectName(objectName);
    }
    label->setFont(songFont(design.points));
    label->setGeometry(design.rect.pixels());
    return label;
}

} // namespace tarnovel
