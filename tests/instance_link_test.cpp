// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/instance_link.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using tarnovel::InstanceLink;

class InstanceLinkTest final : public QObject {
    Q_OBJECT
  private slots:
    // Files given to a second Tarnovel reach the first, with their full
    // paths; with none running, no one takes them.
    void filesReachTheRunningOne() {
        const QString name = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
        InstanceLink first(name);
        InstanceLink second(name);
        QVERIFY(!second.handOver({QStringLiteral("a.csv")}));
        QVERIFY(first.listen());
        QVERIFY(!second.listen());
        QSignalSpy opened(&first, &InstanceLink::opened);
        QVERIFY(second.handOver({QStringLiteral("点表.csv"), QDir::rootPath() + QStringLiteral("b.xlsx")}));
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toStringList(),
                 (QStringList{QDir::current().absoluteFilePath(QStringLiteral("点表.csv")),
                              QDir::rootPath() + QStringLiteral("b.xlsx")}));
    }
};

QTEST_GUILESS_MAIN(InstanceLinkTest)
#include "instance_link_test.moc"
