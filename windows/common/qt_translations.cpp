// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tarnovel {

bool installQtTranslations(QCoreApplication &application) {
#ifdef TARNOVEL_BUNDLED_QT_TRANSLATIONS
    // A static exe carries them: there is no Qt installation beside it.
    const QString folder = QStringLiteral(TARNOVEL_BUNDLED_QT_TRANSLATIONS);
#else
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
    auto *translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace tarnovel
