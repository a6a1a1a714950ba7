// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/about_links.h"

#include <QDir>
#include <QFileInfo>

namespace tarnovel {

namespace {

const QString kReadme = QStringLiteral("README.html");

#ifdef _WIN32
const QString kDownloadSection = QStringLiteral("microsoft-windows");
#else
const QString kDownloadSection = QStringLiteral("installing");
#endif

QUrl shippedReadme(const QString &programFolder) {
    const QString beside = QDir(programFolder).filePath(kReadme);
#ifdef TARNOVEL_DOC_DIR
    if (!QFileInfo::exists(beside)) {
        return QUrl::fromLocalFile(QStringLiteral(TARNOVEL_DOC_DIR "/") + kReadme);
    }
#endif
    return QUrl::fromLocalFile(beside);
}

QUrl configuredOr(const char *address, const QUrl &fallback) {
    const QString text = QString::fromUtf8(address).trimmed();
    return text.isEmpty() ? fallback : QUrl(text);
}

} // namespace

AboutLinks aboutLinks(const QString &programFolder) {
    const QUrl readme = shippedReadme(programFolder);
    QUrl download = readme;
    download.setFragment(kDownloadSection);
    return {configuredOr(TARNOVEL_HOME_URL, readme), configuredOr(TARNOVEL_UPDATES_URL, download)};
}

QString linkText(const QUrl &page) {
    return page.isLocalFile() ? page.fileName() : page.toString(QUrl::StripTrailingSlash);
}

} // namespace tarnovel
