// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/program.h"

#include "conversion/address_model.h"
#include "plc_link/link_options.h"
#include "windows/common/about_links.h"
#include "windows/common/desktop_services.h"
#include "windows/common/instance_link.h"
#include "windows/common/qt_translations.h"
#include "windows/common/song_font.h"
#include "windows/common/stored_settings.h"
#include "windows/window_switcher.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <unistd.h>
#endif

namespace tarnovel {
namespace {

// The options that take a value: the link options and --start.
bool takesValue(const QString &option) {
    return option == QStringLiteral("--start") || plc::isLinkOption(option.toStdString());
}

ProgramArguments failed(ArgumentError error, const QString &option) {
    ProgramArguments parsed;
    parsed.error = error;
    parsed.option = option;
    return parsed;
}

QString argumentFault(const ProgramArguments &parsed) {
    switch (parsed.error) {
    case ArgumentError::MissingValue:
        return QStringLiteral("%1 needs a value").arg(parsed.option);
    case ArgumentError::BadValue:
        return QStringLiteral("%1 does not take that value: see tarnovel-cli read --help").arg(parsed.option);
    case ArgumentError::BothTargets:
        return QStringLiteral("--tcp and --rtu exclude each other");
    case ArgumentError::SerialWithTcp:
        return QStringLiteral("%1 sets the serial line; it has no effect with --tcp").arg(parsed.option);
    case ArgumentError::NoTarget:
        return QStringLiteral("%1 needs --tcp HOST[:PORT] or --rtu DEVICE").arg(parsed.option);
    case ArgumentError::None:
        break;
    }
    return {};
}

#ifdef _WIN32
// The same in the windows' words, for a program started from a shortcut,
// which has no console to print to.
QString chineseArgumentFault(const ProgramArguments &parsed) {
    switch (parsed.error) {
    case ArgumentError::MissingValue:
        return QStringLiteral("%1 缺少取值").arg(parsed.option);
    case ArgumentError::BadValue:
        return QStringLiteral("%1 不接受这个取值（写法与 tarnovel-cli read 相同）").arg(parsed.option);
    case ArgumentError::BothTargets:
        return QStringLiteral("--tcp 与 --rtu 只能选一个");
    case ArgumentError::SerialWithTcp:
        return QStringLiteral("%1 是串口的设置，与 --tcp 同用没有作用").arg(parsed.option);
    case ArgumentError::NoTarget:
        return QStringLiteral("%1 需要 --tcp 主机[:端口] 或 --rtu 串口").arg(parsed.option);
    case ArgumentError::None:
        break;
    }
    return {};
}
#endif

} // namespace

ProgramArguments programArguments(const QStringList &arguments) {
    ProgramArguments parsed;
    std::vector<plc::GivenOption> linkOptions;
    std::vector<qsizetype> linkPlaces; // each link option's place among the arguments
    std::optional<qsizetype> badStart;
    QString missing;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (!argument.startsWith(QLatin1Char('-'))) {
            parsed.tables << argument;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString option = equals < 0 ? argument : argument.left(equals);
        if (!takesValue(option)) {
            continue; // --help, --version and Qt's own
        }
        if (equals < 0 && i + 1 == arguments.size()) {
            missing = option;
            break;
        }
        const qsizetype place = i;
        const QString value = equals < 0 ? arguments[++i] : argument.mid(equals + 1);
        if (option == QStringLiteral("--start")) {
            parsed.start = value;
            if (!badStart && failureOf(parseStartAddress(value.toStdString()))) {
                badStart = place;
            }
            continue;
        }
        linkOptions.push_back({option.toStdString(), value.toStdString()});
        linkPlaces.push_back(place);
    }
    const plc::LinkOptions link = plc::parseLinkOptions(linkOptions);
    const auto linkOption = [&]() { return QString::fromStdString(linkOptions[link.at].name); };
    // The first value in error wins, then a value missing at the end, then
    // how the options go together.
    const bool badLinkValue = link.failure == plc::LinkOptionsFailure::BadValue ||
                              link.failure == plc::LinkOptionsFailure::UnknownOption;
    if (badLinkValue && (!badStart || linkPlaces[link.at] < *badStart)) {
        return failed(ArgumentError::BadValue, linkOption());
    }
    if (badStart) {
        return failed(ArgumentError::BadValue, QStringLiteral("--start"));
    }
    if (!missing.isEmpty()) {
        return failed(ArgumentError::MissingValue, missing);
    }
    switch (link.failure) {
    case plc::LinkOptionsFailure::BothTargets:
        return failed(ArgumentError::BothTargets, QStringLiteral("--tcp"));
    case plc::LinkOptionsFailure::SerialWithTcp:
        return failed(ArgumentError::SerialWithTcp, linkOption());
    case plc::LinkOptionsFailure::NoTarget:
        return failed(ArgumentError::NoTarget, linkOption());
    case plc::LinkOptionsFailure::None:
    case plc::LinkOptionsFailure::UnknownOption:
    case plc::LinkOptionsFailure::BadValue:
        break;
    }
    parsed.link = link.link;
    return parsed;
}

std::optional<int> answerCommandLine(int argc, char *argv[]) {
    const auto given = [argc, argv](const char *shortName, const char *longName) {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], shortName) == 0 || std::strcmp(argv[i], longName) == 0) {
                return true;
            }
        }
        return false;
    };
    const bool help = given("-h", "--help");
    const bool version = given("-v", "--version");
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const ProgramArguments parsed = programArguments(arguments);
    const QString fault = argumentFault(parsed);
    if (!help && !version && fault.isEmpty()) {
        return std::nullopt;
    }
#ifdef _WIN32
    // A GUI program has no console of its own: write to the one it was started from.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    } else if (!fault.isEmpty() && !help && !version) {
        // Started from a shortcut or Explorer: no console would show the line.
        const std::wstring text = (QStringLiteral("命令行参数有误：") + chineseArgumentFault(parsed) +
                                   QStringLiteral("\n\nTarnovel 未启动。"))
                                      .toStdWString();
        MessageBoxW(nullptr, text.c_str(), L"Tarnovel", MB_OK | MB_ICONERROR);
    }
#endif
    if (!fault.isEmpty() && !help && !version) {
        std::fprintf(stderr, "tarnovel: %s\n", fault.toLocal8Bit().constData());
        return 2;
    }
    if (help) {
        std::fputs("Usage: tarnovel [--help] [--version] [Qt options such as -platform NAME]\n"
                   "       tarnovel [options] FILE...\n"
                   "\n"
                   "Opens the conversion windows, in Chinese: S7-200 and S7-200 SMART PLC addresses\n"
                   "(V100.0, VW100, I12.3, Q1.5) to Modbus references, eight rows at a time.\n"
                   "Every other notation, in both directions, is in tarnovel-cli.\n"
                   "Each FILE, a tag table in CSV, opens in a 点表 window of its own.\n"
                   "\n"
                   "  -h, --help     show this help and exit\n"
                   "  -v, --version  show the version and exit\n"
                   "\n"
                   "The 点表 windows' connection for this run (连接设置 keeps its own) and\n"
                   "start address, spelt as tarnovel-cli read spells them:\n"
                   "  --tcp HOST[:PORT] | --rtu DEVICE [--baud RATE] [--parity N|E|O]\n"
                   "  [--data-bits 7|8] [--stop-bits 1|2] [--unit N] [--timeout MS] [--start VBn]\n",
                   stdout);
    } else {
        std::fputs("tarnovel " TARNOVEL_VERSION "\n", stdout);
    }
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

QStringList tableArguments(const QStringList &arguments) {
    return programArguments(arguments).tables;
}

namespace {

constexpr int kListenAfterMs = 500;

// One name a user: another user's Tarnovel keeps its own files.
QString instanceName() {
#ifdef _WIN32
    return QStringLiteral("user");
#else
    return QStringLiteral("tarnovel-%1").arg(getuid());
#endif
}

} // namespace

int runProgram(QApplication &application, TableMakerSource tables) {
    application.setApplicationName(QStringLiteral("Tarnovel"));
    application.setApplicationVersion(QStringLiteral(TARNOVEL_VERSION));
    application.setDesktopFileName(QStringLiteral("org.example.Tarnovel"));
    application.setWindowIcon(QIcon(QStringLiteral(":/icons/org.example.Tarnovel.png")));
    // The program ends when its working window is closed, not when the last
    // visible window goes: hidden windows and the About window do not count.
    application.setQuitOnLastWindowClosed(false);
    installSongFontSubstitutions();
    installQtTranslations(application);

    const ProgramArguments arguments = programArguments(QCoreApplication::arguments());
    if (!arguments.start.isEmpty()) {
        QSettings settings(QStringLiteral("Tarnovel"), QStringLiteral("Tarnovel"));
        stored::setStart(settings, arguments.start);
    }
    // Files alone, as "Open with" gives them, open in the Tarnovel that runs.
    InstanceLink instance(instanceName());
    if (!arguments.tables.isEmpty() && !arguments.link && arguments.start.isEmpty() &&
        instance.handOver(arguments.tables)) {
        return 0;
    }
    MessageBoxService messages;
    WindowSwitcher switcher(
        messages, aboutLinks(QCoreApplication::applicationDirPath()), [] { QCoreApplication::quit(); },
        std::move(tables));
    QObject::connect(&instance, &InstanceLink::opened, &switcher, [&switcher](const QStringList &paths) {
        for (const QString &path : paths) {
            if (TableWindow *window = switcher.openTable(path)) {
                window->raise();
                window->activateWindow();
            }
        }
    });
    // Once the first window is up: its start-up pays nothing for a second start's files.
    QTimer::singleShot(kListenAfterMs, &instance, [&instance] { instance.listen(); });
    // The connection named on the command line serves this run only: the
    // one saved in 连接设置 stays for the next.
    if (arguments.link) {
        switcher.useLink(*arguments.link);
    }
    // Tables named on the command line are read while the first window is
    // built, then shown above it.
    std::vector<TableWindow *> read;
    for (const QString &table : arguments.tables) {
        TableWindow *window = switcher.readTable(table);
        if (window == nullptr) {
            break; // the user has been told: no table window can be had
        }
        read.push_back(window);
        // A connection named with the table asks for its values at once.
        if (arguments.link) {
            window->watchWhenOpened();
        }
    }
    switcher.start();
    for (TableWindow *table : read) {
        switcher.showTable(table);
    }
    return application.exec();
}

} // namespace tarnovel
