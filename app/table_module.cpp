// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/table_module.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace tarnovel {

TableMakerLoad loadTableModule(const QString &programFolder) {
    const QDir programDir(programFolder);
    const QString name = QStringLiteral("tarnovel-tables.so");
    QString path = programDir.filePath(name);
    if (!QFileInfo::exists(path)) {
        path = QDir::cleanPath(programDir.filePath(QStringLiteral(TARNOVEL_TABLE_MODULE_DIR "/") + name));
    }
    // Never unloaded: its windows live until the program ends.
    QLibrary module(path);
    using Entry = TableMaker *(*)();
    const auto entry = reinterpret_cast<Entry>(module.resolve("tarnovelTableMaker"));
    if (entry == nullptr) {
        return {nullptr, module.errorString()};
    }
    return {std::unique_ptr<TableMaker>(entry()), {}};
}

} // namespace tarnovel
