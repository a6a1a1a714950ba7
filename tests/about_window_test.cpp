// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/recording_messages.h"
#include "tests/url_recorder.h"
#include "windows/common/about_links.h"
#include "windows/conversion/about_window.h"
#include "windows/conversion/conversion_window.h"
#include "windows/common/qt_translations.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using tarnovel::AboutLinks;
using tarnovel::AboutWindow;

namespace {

// The update link must carry this as its URL fragment, so that it lands on this section of the
// guide and not at the top of the page.
const QString kDownloadSection = QStringLiteral("下载与安装");

// A missing label reads as an empty string, so a renamed object shows up as a failed comparison
// and not as a null dereference.
QString labelText(const QWidget &window, const char *name) {
    const auto *label = window.findChild<QLabel *>(QString::fromLatin1(name));
    return label != nullptr ? label->text() : QString();
}

// Every entry of a menu is worded in Chinese: none is left in English.
QStringList englishEntries(const QMenu &menu) {
    QStringList english;
    for (const QAction *action : menu.actions()) {
        const QString text = action->text();
        // One character from U+4E00 to U+9FFF is enough, because translated entries still hold
        // Latin mnemonics and shortcuts: "复制(&C)" passes, "&Copy" is returned.
        const bool chinese = std::any_of(
            text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() < 0xA000; });
        if (!action->isSeparator() && !chinese) {
            english << text;
        }
    }
    // The offending texts themselves are returned, so that comparing with an empty list prints
    // them when a test fails.
    return english;
}

} // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Qt Test runs this before the other slots, so the translators are in place before any dialog
    // or menu looks up its wording. A failure here keeps the tests from running.
    void initTestCase() { QVERIFY(tarnovel::installQtTranslations(*QCoreApplication::instance())); }
    void linksOpenTheShippedReadme_data();
    void linksOpenTheShippedReadme();
    void configuredAddressesWin_data();
    void configuredAddressesWin();
    void versionAndLicenceAreTheRelease();
    void qtDialogsAndMenusSpeakChinese();
};

void AboutWindowTest::linksOpenTheShippedReadme_data() {
    QTest::addColumn<bool>("besideTheExe");
    QTest::newRow("the guide beside the exe") << true;
#ifndef _WIN32
    // This row leaves the folder empty and expects the guide under TARNOVEL_DOC_DIR. It is
    // compiled only off Windows.
    QTest::newRow("no guide beside the exe: the installed copy") << false;
#endif
}

void AboutWindowTest::linksOpenTheShippedReadme() {
    QFETCH(bool, besideTheExe);
    QTemporaryDir folder;
    const QString beside = folder.filePath(QStringLiteral("使用说明.html"));
    if (besideTheExe) {
        QFile file(beside);
        // Opening for writing is what creates the guide. It stays empty, since only its presence
        // in the folder matters here.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString readme = besideTheExe ? beside : QStringLiteral(TARNOVEL_DOC_DIR "/使用说明.html");
    // No address is configured, which leaves the local guide as the source of both links.
    const AboutLinks links = tarnovel::aboutLinks(folder.path(), {});
    QCOMPARE(links.homePage, QUrl::fromLocalFile(readme));
    // Path and fragment are compared apart, because the update link is the same file as the home
    // page plus a section.
    QCOMPARE(links.updatePage.toLocalFile(), readme);
    QCOMPARE(links.updatePage.fragment(), kDownloadSection);

    UrlRecorder recorder;
    // While this handler is set, "file" URLs go to the recorder's openUrl slot, so the clicks
    // below start no browser.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "openUrl");
    AboutWindow about(links.homePage, links.updatePage);
    QCOMPARE(about.homePageLink()->text(), QStringLiteral("使用说明.html"));
    QTest::mouseClick(about.homePageLink(), Qt::LeftButton);
    QTest::mouseClick(about.updateButton(), Qt::LeftButton);
    // The list checks order as well as content: the home page was clicked first, then the update
    // button.
    QCOMPARE(recorder.opened, (QList<QUrl>{links.homePage, links.updatePage}));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void AboutWindowTest::configuredAddressesWin_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("updates");
    QTest::addColumn<QString>("homePage");
    QTest::addColumn<QString>("updatePage");
    // With no update address given, the expected update page is derived from the home address.
    QTest::newRow("home alone: the site's own update page") << "https://site.example/"
                                                            << ""
                                                            << "https://site.example/"
                                                            << "https://site.example/thread-8318-1-1.html";
    QTest::newRow("both") << "https://site.example/"
                          << "https://dl.example/tarnovel"
                          << "https://site.example/"
                          << "https://dl.example/tarnovel";
}

void AboutWindowTest::configuredAddressesWin() {
    QFETCH(QString, home);
    QFETCH(QString, updates);
    QFETCH(QString, homePage);
    QFETCH(QString, updatePage);
    // The folder is only a fallback here: a configured home page has to win over any local guide.
    const AboutLinks links = tarnovel::aboutLinks(QDir::tempPath(), {home, updates});
    QCOMPARE(links.homePage, QUrl(homePage));
    QCOMPARE(links.updatePage, QUrl(updatePage));
}

void AboutWindowTest::versionAndLicenceAreTheRelease() {
    AboutWindow about(QUrl(QStringLiteral("https://tarnovel.example/")), QUrl());
    // The version is compared whole, against the macro of the build, while the other labels are
    // only searched for the phrase that matters.
    QCOMPARE(labelText(about, "Label1_3"), QStringLiteral("版本号：V" TARNOVEL_VERSION));
    QVERIFY(labelText(about, "Label3").contains(QStringLiteral("GPL-3.0-or-later")));
    QVERIFY(labelText(about, "Label1_5").contains(QStringLiteral("报告问题")));
    // A configured address is shown as it is.
    QCOMPARE(about.homePageLink()->text(), QStringLiteral("https://tarnovel.example/"));
}

void AboutWindowTest::qtDialogsAndMenusSpeakChinese() {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tarnovel"), QStringLiteral("x"),
                    QMessageBox::Ok);
    // The button takes its text from Qt's own catalogue, so this fails if the Qt translations are
    // not loaded. The box need not be shown for it.
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));

    // Declared before the window, so that it is destroyed after it.
    RecordingMessages messages;
    tarnovel::ConversionWindow window(tarnovel::AreaKind::VBit, messages);
    // Qt hands the menu over to the caller, hence the owning pointer.
    const std::unique_ptr<QMenu> field(window.inputField()->createStandardContextMenu());
    QCOMPARE(englishEntries(*field), QStringList());
    auto *cell = window.findChild<QLineEdit *>(QStringLiteral("Text1_1"));
    QVERIFY(cell != nullptr);
    const std::unique_ptr<QMenu> cellMenu = window.createCellMenu(cell);
    QCOMPARE(englishEntries(*cellMenu), QStringList());
    // The cell's menu must end with the entry for copying the whole table, which Qt's standard
    // menu does not have.
    QVERIFY(cellMenu->actions().last()->text() == QStringLiteral("复制表格"));
}

QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"
