// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Started by table_bench as `tarnovel FILE` is started: the real program with
// the tables named on its command line. Reports, once the 点表 window's status
// line is painted with the counts of a finished load, the moments it passed
// on the way, its peak resident size and the status text, then exits.
#include "windows/program.h"
#include "windows/tag_table_window.h"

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

    void mark(const char *moment) {
        m_report += std::string(moment) + ' ' +
                    std::to_string(static_cast<double>(m_clock.nsecsElapsed()) / 1e6) + '\n';
    }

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
        // The reading thread's end reaches the window as a queued call; the
        // timer runs once the window has taken the table, before it lays out
        // and paints.
        if (!m_loadEnded && watched == m_table && event->type() == QEvent::MetaCall) {
            m_loadEnded = true;
            mark("read");
            QTimer::singleShot(0, this, [this] { mark("taken"); });
        } else if (event->type() == QEvent::Paint && watched->isWidgetType() &&
                   static_cast<QWidget *>(watched)->window() == m_table) {
            if (!m_painted) {
                m_painted = true;
                mark("painted");
            }
            if (m_loadEnded && watched == m_table->statusLabel()) {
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
    const QElapsedTimer &m_clock;
    tarnovel::TagTableWindow *m_table = nullptr;
    bool m_loadEnded = false;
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
    return tarnovel::runProgram(application);
}
