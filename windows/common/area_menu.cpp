// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/area_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace tarnovel {

namespace {

struct MenuItem {
    WindowId target;
    const char *name; // object name and caption
};

constexpr MenuItem kAreaItems[] = {
    {WindowId::VBit, "V位地址"},
    {WindowId::VWord, "V字地址"},
    {WindowId::IBit, "I位地址"},
    {WindowId::QBit, "Q位地址"},
};

QAction *addItem(QWidget *menu, const QString &name, const QString &caption, WindowId target,
                 const std::function<void(WindowId)> &choose) {
    auto *action = new QAction(caption, menu);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, menu, [choose, target] { choose(target); });
    menu->addAction(action);
    return action;
}

} // namespace

void populateTableMenu(QMenu *menu, const TableMenu &tables) {
    auto *open = new QAction(QStringLiteral("打开点表…"), menu);
    open->setObjectName(QStringLiteral("打开点表"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QObject::connect(open, &QAction::triggered, menu, [tables] { tables.open(QString()); });
    menu->addAction(open);
    // Rebuilt each time: another window may have opened a table since.
    const QString recentName = QStringLiteral("recentTable");
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, tables, recentName] {
        for (QAction *action : menu->actions()) {
            if (action->objectName() == recentName) {
                menu->removeAction(action);
                action->deleteLater();
            }
        }
        const QStringList recent = tables.recent();
        if (!recent.isEmpty()) {
            menu->addSeparator()->setObjectName(recentName);
        }
        for (qsizetype i = 0; i < recent.size(); ++i) {
            const QString shown = QString(recent[i]).replace(QLatin1Char('&'), QStringLiteral("&&"));
            auto *item = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), menu);
            item->setObjectName(recentName);
            QObject::connect(item, &QAction::triggered, menu,
                             [tables, path = recent[i]] { tables.open(path); });
            menu->addAction(item);
        }
    });
}

void populateAreaMenu(QMenuBar *bar, WindowId self, const std::function<void(WindowId)> &choose,
                      const TableMenu &tables) {
    QMenu *areas = bar->addMenu(QStringLiteral("地址区选择"));
    areas->setObjectName(QStringLiteral("地址区选择"));
    for (const auto &item : kAreaItems) {
        if (item.target != self) {
            const QString name = QString::fromUtf8(item.name);
            addItem(areas, name, name, item.target, choose);
        }
    }
    addItem(bar, QStringLiteral("帮助"), QStringLiteral("计算说明"), WindowId::Help, choose);
    addItem(bar, QStringLiteral("关于"), QStringLiteral("关于"), WindowId::About, choose);
    // After the designed menus, which stay as they are.
    QAction *lookup =
        addItem(bar, QStringLiteral("地址查询"), QStringLiteral("地址查询"), WindowId::Lookup, choose);
    lookup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    QMenu *tableMenu = bar->addMenu(QStringLiteral("点表"));
    tableMenu->setObjectName(QStringLiteral("点表"));
    populateTableMenu(tableMenu, tables);
}

} // namespace tarnovel
