// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/song_font.h"

#include <QStringList>

namespace tarnovel {

namespace {
const QString kSongFamily = QStringLiteral("宋体");
}

void installSongFontSubstitutions() {
    // AR PL UMing CN has 宋体's metrics, Latin letters half an em wide, so
    // every text fits its designed rectangle; Noto Serif CJK SC's wider Latin
    // letters would clip "VB" or "Modbus地址".
    const QStringList songFaces = {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")};
    QFont::insertSubstitutions(kSongFamily, songFaces);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), songFaces);
}

QFont bannerNameFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(18);
    font.setBold(true);
    return font;
}

QFont songFont(double points) {
    QFont font(kSongFamily);
    font.setPointSizeF(points);
    return font;
}

} // namespace tarnovel
