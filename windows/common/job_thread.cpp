// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/job_thread.h"

#include <QPointer>
#include <QThread>

#include <utility>

namespace tarnovel {

JobThread::JobThread(QObject *parent) : QObject(parent) {}

JobThread::~JobThread() {
    if (m_thread != nullptr) {
        cancel();
        m_thread->wait();
        delete m_thread;
    }
}

bool JobThread::start(std::function<void(WorkControl &)> work, std::function<void()> done,
                      std::function<void()> onCancel) {
    if (m_thread != nullptr) {
        return false;
    }
    m_control = std::make_shared<WorkControl>();
    m_done = std::move(done);
    m_onCancel = std::move(onCancel);
    m_thread = QThread::create([work = std::move(work), control = m_control] { work(*control); });
    // Queued to this object, so nothing arrives once it is gone.
    connect(m_thread, &QThread::finished, this, &JobThread::joined);
    m_thread->start();
    return true;
}

void JobThread::cancel() {
    if (m_thread == nullptr) {
        return;
    }
    m_control->cancelled = true;
    if (m_onCancel) {
        m_onCancel();
    }
}

void JobThread::joined() {
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_onCancel = nullptr;
    // `done` may start the next job, which brings a control of its own, or
    // close the owner, which takes this object with it.
    const auto control = m_control;
    const auto done = std::exchange(m_done, nullptr);
    const QPointer<JobThread> alive(this);
    if (done) {
        done();
    }
    if (alive && m_control == control) {
        m_control.reset();
    }
}

} // namespace tarnovel
