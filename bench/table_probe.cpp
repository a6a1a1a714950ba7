// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Started by table_bench as `tarnovel FILE` is started: the real program with
// the tables named on its command line. Reports, once the 点表 window's status
// line is painted with the counts of a finished load, the moments it passed
// on the way, its peak resident size and the status text, then exits.
#include "windows/program.h"
#include "windows/table/tag_table_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The peak resident size of this process so far, in KiB.
long peakKilobytes() {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return -1;
    }
    long peak = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            peak = std::atol(line + 6);
        }
    }
    std::fclose(status);
    return peak;
}

class LoadWatch final : public QObject {
  public:
    explicit LoadWatch(const QElapsedTimer &clock) : m_clock(clock) {}

    void mark(const char *moment) { mark(moment, m_clock.nsecsElapsed()); }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (m_table == nullptr) {
            if (event->type() == QEvent::Show) {
                m_table = qobject_cast<tarnovel::TagTableWindow *>(watched);
                if (m_table != nullptr) {
                    mark("shown");
                }
            }
            return false;
        }
        // The reading thread's end reaches the window's job as a queued call.
        // The timer runs once that call has returned, before the window lays
        // out and paints; the window no longer busy tells that it was the end.
        if (!m_taken && event->type() == QEvent::MetaCall && m_table->busy()) {
            const qint64 arrived = m_clock.nsecsElapsed();
            QTimer::singleShot(0, this, [this, arrived] {
                if (!m_taken && !m_table->busy()) {
                    m_taken = true;
                    mark("read", arrived);
                    mark("taken");
                }
            });
        } else if (event->type() == QEvent::Paint && watched->isWidgetType() &&
                   static_cast<QWidget *>(watched)->window() == m_table) {
            if (!m_painted) {
                m_painted = true;
                mark("painted");
            }
            if (m_taken && watched == m_table->statusLabel()) {
                mark("counts");
                m_report += "peak " + std::to_string(peakKilobytes()) + '\n';
                m_report += "status " + m_table->statusLabel()->text().toStdString() + '\n';
                std::fputs(m_report.c_str(), stdout);
                std::fflush(stdout);
                std::_Exit(0);
            }
        }
        return false;
    }

  private:
    void mark(const char *moment, qint64 nanoseconds) {
        m_report += std::string(moment) + ' ' + std::to_string(static_cast<double>(nanoseconds) / 1e6) + '\n';
    }

    const QElapsedTimer &m_clock;
    tarnovel::TagTableWindow *m_table = nullptr;
    bool m_taken = false;
    bool m_painted = false;
    std::string m_report;
};

} // namespace

int main(int argc, char *argv[]) {
    QElapsedTimer clock;
    clock.start();
    QApplication application(argc, argv);
    LoadWatch watch(clock);
    watch.mark("application");
    application.installEventFilter(&watch);
    // A table that never shows its counts fails the bench instead of stalling it.
    QTimer::singleShot(60000, [] { std::_Exit(1); });
    return tarnovel::runProgram(application);
}
