// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

// Window geometry is designed in twips (1/1440 inch). Qt scales logical
// pixels for high-DPI screens itself, so a logical pixel is 15 twips.
namespace tarnovel::twips {

inline constexpr int kPerPixel = 15;

constexpr int toPixels(int twips) {
    return (twips + kPerPixel / 2) / kPerPixel;
}

inline QRect rect(int left, int top, int width, int height) {
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}

inline QSize size(int width, int height) {
    return {toPixels(width), toPixels(height)};
}

} // namespace tarnovel::twips

namespace tarnovel {

// A designed rectangle, in twips.
struct TwipsRect {
    int left;
    int top;
    int width;
    int height;

    QRect pixels() const { return twips::rect(left, top, width, height); }
};

} // namespace tarnovel
