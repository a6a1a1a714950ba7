// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/song_font.h"

#include <QFontDatabase>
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
#ifdef TARNOVEL_BUNDLED_BANNER_FONT
    // Where the system has no DejaVu Sans, the banner brings its own.
    static const bool loaded =
        QFontDatabase::addApplicationFont(QStringLiteral(TARNOVEL_BUNDLED_BANNER_FONT)) >= 0;
    Q_UNUSED(loaded)
#endif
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
