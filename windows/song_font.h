#pragma once

#include <QFont>

namespace tarnovel {

// 宋体 and SimSun stand for a Song-style face that has Latin and Chinese
// glyphs in one design; registered once at start.
void installSongFontSubstitutions();

QFont songFont(double points);

} // namespace tarnovel
