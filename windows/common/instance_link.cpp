// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/instance_link.h"

#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <QLocalServer>
#include <QLocalSocket>
#endif

namespace tarnovel {
namespace {

constexpr int kAnswerMs = 3000;

// The paths as one text: absolute, as the running Tarnovel has another folder.
QString joined(const QStringList &paths) {
    QStringList absolute;
    for (const QString &path : paths) {
        absolute << QFileInfo(path).absoluteFilePath();
    }
    return absolute.join(QLatin1Char('\n'));
}

} // namespace

#ifdef _WIN32

// A message-only window of a class named after the link: WM_COPYDATA carries
// the paths, as UTF-16, to the thread that runs the windows.
struct InstanceLink::Native {
    std::wstring className;
    HWND window = nullptr;
    InstanceLink *link = nullptr;

    static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_COPYDATA) {
            auto *native = reinterpret_cast<Native *>(GetWindowLongPtrW(window, GWLP_USERDATA));
            const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
            if (native != nullptr && data != nullptr && data->cbData % sizeof(wchar_t) == 0) {
                const QString text =
                    QString::fromWCharArray(static_cast<const wchar_t *>(data->lpData),
                                            static_cast<int>(data->cbData / sizeof(wchar_t)));
                emit native->link->opened(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
                return TRUE;
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

InstanceLink::InstanceLink(const QString &name) : m_name(name), m_native(std::make_unique<Native>()) {
    m_native->className = (QStringLiteral("TarnovelInstance.") + name).toStdWString();
    m_native->link = this;
}

InstanceLink::~InstanceLink() {
    if (m_native->window != nullptr) {
        DestroyWindow(m_native->window);
        UnregisterClassW(m_native->className.c_str(), GetModuleHandleW(nullptr));
    }
}

bool InstanceLink::handOver(const QStringList &paths) const {
    const HWND running = FindWindowExW(HWND_MESSAGE, nullptr, m_native->className.c_str(), nullptr);
    if (running == nullptr) {
        return false;
    }
    // The running Tarnovel may bring its window to the front.
    DWORD process = 0;
    GetWindowThreadProcessId(running, &process);
    AllowSetForegroundWindow(process);
    const std::wstring text = joined(paths).toStdWString();
    COPYDATASTRUCT data{};
    data.cbData = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t *>(text.data());
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                               kAnswerMs, &answer) != 0 &&
           answer == TRUE;
}

bool InstanceLink::listen() {
    if (FindWindowExW(HWND_MESSAGE, nullptr, m_native->className.c_str(), nullptr) != nullptr) {
        return false;
    }
    WNDCLASSW type{};
    type.lpfnWndProc = &Native::receive;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = m_native->className.c_str();
    if (RegisterClassW(&type) == 0) {
        return false;
    }
    m_native->window = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       type.hInstance, nullptr);
    if (m_native->window == nullptr) {
        return false;
    }
    SetWindowLongPtrW(m_native->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_native.get()));
    return true;
}

#else

// A local socket named after the link, in the user's runtime folder.
struct InstanceLink::Native {
    QLocalServer server;
};

InstanceLink::InstanceLink(const QString &name) : m_name(name), m_native(std::make_unique<Native>()) {}

InstanceLink::~InstanceLink() = default;

bool InstanceLink::handOver(const QStringList &paths) const {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(kAnswerMs)) {
        return false;
    }
    socket.write(joined(paths).toUtf8());
    socket.disconnectFromServer();
    return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(kAnswerMs);
}

bool InstanceLink::listen() {
    // Listening would take the name from a Tarnovel that answers on it; a
    // socket left by one that crashed answers no one and is replaced.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(kAnswerMs)) {
        return false;
    }
    QLocalServer &server = m_native->server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_name);
    if (!server.listen(m_name)) {
        return false;
    }
    connect(&server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_native->server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readChannelFinished, this, [this, socket] {
                const QStringList paths =
                    QString::fromUtf8(socket->readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                if (!paths.isEmpty()) { // not a probe's
                    emit opened(paths);
                }
            });
        }
    });
    return true;
}

#endif

} // namespace tarnovel
