// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/conversion/twips.h"

#include <QWidget>

namespace tarnovel {

// A window's client area: its designed size is only a hint, so the user can
// still resize the window and a switch can hand it another window's size.
class DesignedArea final : public QWidget {
  public:
    DesignedArea(int widthTwips, int heightTwips, QWidget *parent)
        : QWidget(parent), m_size(twips::size(widthTwips, heightTwips)) {}

    QSize sizeHint() const override { return m_size; }

  private:
    QSize m_size;
};

} // namespace tarnovel
