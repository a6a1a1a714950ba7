// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/window_rows.h"

#include <cstddef>
#include <optional>

namespace tarnovel {

// The windows of the program, one of each: the four conversion windows
// share their numbers with their AreaKind, then come the help, About and
// the address look-up.
enum class WindowId {
    VBit = static_cast<int>(AreaKind::VBit),
    VWord = static_cast<int>(AreaKind::VWord),
    IBit = static_cast<int>(AreaKind::IBit),
    QBit = static_cast<int>(AreaKind::QBit),
    Help,
    About,
    Lookup
};
static_assert(static_cast<int>(WindowId::QBit) + 1 == static_cast<int>(WindowId::Help),
              "the conversion windows come first, without gaps");

// The windows that take turns on screen: the conversion windows and the help.
inline constexpr std::size_t kWorkingWindowCount = static_cast<std::size_t>(WindowId::Help) + 1;

constexpr std::optional<AreaKind> areaOf(WindowId id) {
    if (id == WindowId::Help || id == WindowId::About || id == WindowId::Lookup) {
        return std::nullopt;
    }
    return static_cast<AreaKind>(id);
}

} // namespace tarnovel
