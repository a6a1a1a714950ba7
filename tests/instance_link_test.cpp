// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/instance_link.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#ifndef _WIN32
#include <QFile>
#include <QStandardPaths>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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

#ifndef _WIN32
    // A Tarnovel that crashed left its socket behind: the next one listens
    // in its place rather than handing files to no one.
    void socketLeftBehindIsReplaced() {
        const QString name = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
        const QByteArray path = QFile::encodeName(
            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + name);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QCOMPARE(::bind(left, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(left);
        QVERIFY(QFile::exists(QFile::decodeName(path)));

        InstanceLink first(name);
        InstanceLink second(name);
        QVERIFY(!second.handOver({QStringLiteral("a.csv")}));
        QVERIFY(first.listen());
        QSignalSpy opened(&first, &InstanceLink::opened);
        QVERIFY(second.handOver({QDir::rootPath() + QStringLiteral("c.csv")}));
        QTRY_COMPARE(opened.size(), 1);
    }
#endif
};

QTEST_GUILESS_MAIN(InstanceLinkTest)
#include "instance_link_test.moc"
