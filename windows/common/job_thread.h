// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/common/work_control.h"

#include <QObject>

#include <functional>
#include <memory>

class QThread;

namespace tarnovel {

// One job at a time on a thread of its own, its end handed to the owner's
// thread. Destroying it cancels the job and waits for it, so that nothing
// the job holds outlives it.
class JobThread final : public QObject {
    Q_OBJECT
  public:
    explicit JobThread(QObject *parent = nullptr);
    ~JobThread() override;

    // Runs `work` with a control of its own, then `done` on this object's
    // thread once the thread is joined; false while a job still runs.
    // `onCancel` reaches work that waits on more than the control, such as
    // a reply from a link.
    bool start(std::function<void(WorkControl &)> work, std::function<void()> done = {},
               std::function<void()> onCancel = {});
    // Asks the running job to end; `done` follows.
    void cancel();
    bool running() const { return m_thread != nullptr; }
    // The job's control, for its progress, until its `done` has returned;
    // null between jobs.
    const WorkControl *control() const { return m_control.get(); }
    // The job was cancelled; asked in its `done`, or while it runs.
    bool cancelled() const { return m_control && m_control->cancelled; }

  private:
    void joined();

    QThread *m_thread = nullptr;
    std::shared_ptr<WorkControl> m_control;
    std::function<void()> m_done;
    std::function<void()> m_onCancel;
};

} // namespace tarnovel
