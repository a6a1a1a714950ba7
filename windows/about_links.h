// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

namespace tarnovel {

// The two pages the About window opens.
struct AboutLinks {
    QUrl homePage;
    QUrl updatePage;
};

// The addresses set at configure time, or else the README that ships with
// the program: beside the exe when it lies there (a build tree, the folder
// on Microsoft Windows), else the installed copy. The update page is the
// README's section on getting the program.
AboutLinks aboutLinks(const QString &programFolder);

// What a link label shows: a local file by its name, an address as it is.
QString linkText(const QUrl &page);

} // namespace tarnovel
