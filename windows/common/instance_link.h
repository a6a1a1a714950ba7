// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace tarnovel {

// Tables opened from Explorer or a file manager go to the Tarnovel already
// running for this user, not to a second one with its own main window.
class InstanceLink final : public QObject {
    Q_OBJECT
  public:
    // `name` tells one user's Tarnovel from another program's; tests give their own.
    explicit InstanceLink(const QString &name);
    ~InstanceLink() override;

    // Gives the files to the running Tarnovel; false when none took them.
    bool handOver(const QStringList &paths) const;
    // From now on, files handed over arrive as `opened`; false when another
    // Tarnovel listens already.
    bool listen();

  signals:
    void opened(const QStringList &paths);

  private:
#ifndef _WIN32
    void receive(int peer);
#endif
    struct Native;
    QString m_name;
    std::unique_ptr<Native> m_native;
};

} // namespace tarnovel
