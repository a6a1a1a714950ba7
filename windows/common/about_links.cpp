// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/about_links.h"

#include <QDir>
#include <QFileInfo>

namespace tarnovel {

namespace {

// The users' guide, in their language; the English README is for developers.
const QString kReadme = QStringLiteral("使用说明.html");
const QString kDownloadSection = QStringLiteral("下载与安装");

QUrl shippedReadme(const QString &programFolder) {
    const QString beside = QDir(programFolder).filePath(kReadme);
#ifdef TARNOVEL_DOC_DIR
    if (!QFileInfo::exists(beside)) {
        return QUrl::fromLocalFile(QStringLiteral(TARNOVEL_DOC_DIR "/") + kReadme);
    }
#endif
    return QUrl::fromLocalFile(beside);
}

} // namespace

ConfiguredPages configuredPages() {
    return {QStringLiteral(TARNOVEL_HOME_URL), QStringLiteral(TARNOVEL_UPDATES_URL)};
}

AboutLinks aboutLinks(const QString &programFolder, const ConfiguredPages &configured) {
    const QString home = configured.home.trimmed();
    const QString updates = configured.updates.trimmed();
    if (!updates.isEmpty()) {
        return {home.isEmpty() ? shippedReadme(programFolder) : QUrl(home), QUrl(updates)};
    }
    if (!home.isEmpty()) {
        return {QUrl(home), QUrl(home).resolved(QUrl(QStringLiteral("/thread-8318-1-1.html")))};
    }
    const QUrl readme = shippedReadme(programFolder);
    QUrl download = readme;
    download.setFragment(kDownloadSection);
    return {readme, download};
}

QString linkText(const QUrl &page) {
    return page.isLocalFile() ? page.fileName() : page.toString(QUrl::StripTrailingSlash);
}

} // namespace tarnovel
