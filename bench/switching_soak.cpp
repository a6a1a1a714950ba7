// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Memory over a long session: resident size before and after rounds of
// switching across the five working windows, Generate clicks and About opens.
#include "windows/conversion/conversion_window.h"
#include "windows/common/desktop_services.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Answers every message at once and keeps nothing, so that only the
// program's own memory is measured.
class DismissedMessages final : public tarnovel::MessageService {
  public:
    void showInfo(QWidget *, const QString &) override {}
};

long statusKilobytes(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QString text = QString::fromLatin1(status.readAll());
    const auto match =
        QRegularExpression(QString::fromLatin1(field) + QStringLiteral(":\\s+(\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    DismissedMessages messages;
    tarnovel::WindowSwitcher switcher(
        messages, {QUrl("https://www.example.org/"), QUrl("https://www.example.org/u")}, [] {});
    using tarnovel::WindowId;
    const WindowId cycle[] = {WindowId::VBit, WindowId::VWord, WindowId::IBit, WindowId::QBit,
                              WindowId::Help};
    WindowId current = WindowId::VBit;
    switcher.start();
    long round = 0;
    const auto runRounds = [&](long count) {
        for (const long end = round + count; round < end; ++round) {
            const WindowId next = cycle[(round + 1) % 5];
            switcher.switchArea(current, next);
            current = next;
            if (auto *area = switcher.conversionWindow(current)) {
                area->inputField()->setText(round % 7 == 0 ? QStringLiteral("0.8")
                                                           : QString::number(round % 50));
                area->generate();
            }
            if (round % 10 == 0) {
                switcher.showCompanion(tarnovel::WindowId::About);
            }
            QApplication::processEvents();
        }
    };
    // Every window exists after the first five rounds; measure from there.
    runRounds(5);
    const long before = statusKilobytes("VmRSS");
    std::printf("resident memory with every window created: %ld KiB\n", before);
    for (const long total : {1000L, 10000L, 40000L}) {
        runRounds(total - (round - 5));
        std::printf("after %ld rounds: %ld KiB\n", total, statusKilobytes("VmRSS"));
    }
    std::printf("peak: %ld KiB\n", statusKilobytes("VmHWM"));
    return 0;
}
