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

// The web addresses given at configure time; empty where none was.
struct ConfiguredPages {
    QString home;
    QString updates;
};
ConfiguredPages configuredPages();

// The configured addresses, or else the users' guide that ships with the program:
// beside the exe when it lies there (a build tree, the folder on Microsoft
// Windows), else the installed copy, the update page at its section on
// getting the program. A home page given alone keeps the site's own update
// page, /thread-8318-1-1.html.
AboutLinks aboutLinks(const QString &programFolder, const ConfiguredPages &configured = configuredPages());

// What a link label shows: a local file by its name, an address as it is.
QString linkText(const QUrl &page);

} // namespace tarnovel
