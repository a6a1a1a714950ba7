// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

namespace tarnovel {

// Qt's own texts (message box buttons, the fields' context menus) in
// Simplified Chinese, as the windows are, whatever the system's language.
// Returns whether the translations were found.
bool installQtTranslations(QCoreApplication &application);

} // namespace tarnovel
