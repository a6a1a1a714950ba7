// Renders every window, as a user first sees it, into PNG files for the docs.
#include "windows/about_window.h"
#include "windows/conversion_window.h"
#include "windows/desktop_services.h"
#include "windows/help_window.h"
#include "windows/song_font.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <cstdio>

namespace {

class PrintedMessages final : public tarnovel::MessageService {
  public:
    void showInfo(QWidget *, const QString &text) override { std::printf("%s\n", qPrintable(text)); }
};

bool save(QWidget *window, const QString &path) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        return false;
    }
    QApplication::processEvents();
    return window->grab().save(path);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/icons/org.example.Tarnovel.svg")));
    tarnovel::installSongFontSubstitutions();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(folder);

    PrintedMessages messages;
    tarnovel::WindowSwitcher switcher(
        messages, {QUrl("https://www.example.org/"), QUrl("https://www.example.org/thread-8318-1-1.html")},
        [] {});
    using tarnovel::WindowId;
    const auto path = [&](const char *name) { return folder + "/" + name + suffix + ".png"; };

    auto *vBits = switcher.conversionWindow(WindowId::VBit);
    vBits->inputField()->setText(QStringLiteral("100.0"));
    vBits->generate();
    bool saved = save(vBits, path("v_bit"));
    auto *vWords = switcher.conversionWindow(WindowId::VWord);
    vWords->inputField()->setText(QStringLiteral("100"));
    vWords->generate();
    saved = save(vWords, path("v_word")) && saved;
    auto *iBits = switcher.conversionWindow(WindowId::IBit);
    iBits->inputField()->setText(QStringLiteral("12.3"));
    iBits->generate();
    saved = save(iBits, path("i_bit")) && saved;
    auto *qBits = switcher.conversionWindow(WindowId::QBit);
    qBits->inputField()->setText(QStringLiteral("1.5"));
    qBits->generate();
    saved = save(qBits, path("q_bit")) && saved;
    saved = save(switcher.helpWindow(), path("help")) && saved;
    saved = save(switcher.aboutWindow(), path("about")) && saved;
    return saved ? 0 : 1;
}
