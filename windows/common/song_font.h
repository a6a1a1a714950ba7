// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

namespace tarnovel {

// 宋体 and SimSun stand for a Song-style face that has Latin and Chinese
// glyphs in one design; registered once at start.
void installSongFontSubstitutions();

QFont songFont(double points);

// The program's name in the About banner: a sans face, since the Song
// face's l reads as a 1 there ("Tarnove1").
QFont bannerNameFont();

} // namespace tarnovel
