// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/instance_link.h"

#include <QFileInfo>

#ifdef _WIN32
#include <windows.h>
#else
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tarnovel {
namespace {

#ifdef _WIN32
constexpr int kAnswerMs = 3000;
#endif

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
// A Unix socket named after the link in the user's runtime folder, which
// only the user can enter; a peer of another user is refused all the same.
// Plain sockets rather than Qt Network: its libraries would load at start.
namespace {

constexpr qsizetype kMostBytes = 1 << 20; // far more paths than a desktop hands over

QByteArray socketPath(const QString &name) {
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                             QLatin1Char('/') + name);
}

// The socket's address, or none for a path too long for one.
std::optional<sockaddr_un> addressOf(const QByteArray &path) {
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        return std::nullopt;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return address;
}

// A stream socket connected to `path`, or -1.
int connectTo(const QByteArray &path) {
    const auto address = addressOf(path);
    if (!address) {
        return -1;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 &&
        ::connect(socket, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool samePeer(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

} // namespace

struct InstanceLink::Native {
    int listening = -1;
    std::unique_ptr<QSocketNotifier> incoming;
};

InstanceLink::InstanceLink(const QString &name) : m_name(name), m_native(std::make_unique<Native>()) {}

InstanceLink::~InstanceLink() {
    if (m_native->listening >= 0) {
        m_native->incoming.reset();
        ::close(m_native->listening);
        ::unlink(socketPath(m_name).constData());
    }
}

bool InstanceLink::handOver(const QStringList &paths) const {
    const int socket = connectTo(socketPath(m_name));
    if (socket < 0) {
        return false;
    }
    const QByteArray text = joined(paths).toUtf8();
    bool sent = true;
    for (qsizetype done = 0; sent && done < text.size();) {
        const ssize_t wrote =
            ::send(socket, text.constData() + done, std::size_t(text.size() - done), MSG_NOSIGNAL);
        sent = wrote > 0 || (wrote < 0 && errno == EINTR);
        done += std::max<ssize_t>(wrote, 0);
    }
    // Sent is queued for the running Tarnovel, which reads it to the end
    // the close marks.
    ::close(socket);
    return sent;
}

bool InstanceLink::listen() {
    // Listening would take the name from a Tarnovel that answers on it; a
    // socket left by one that crashed answers no one and is replaced.
    const QByteArray path = socketPath(m_name);
    if (const int running = connectTo(path); running >= 0) {
        ::close(running);
        return false;
    }
    const auto address = addressOf(path);
    if (!address) {
        return false;
    }
    ::unlink(path.constData());
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0) {
        return false;
    }
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0 ||
        ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listening, 8) != 0) {
        ::close(listening);
        return false;
    }
    m_native->listening = listening;
    m_native->incoming = std::make_unique<QSocketNotifier>(listening, QSocketNotifier::Read);
    connect(m_native->incoming.get(), &QSocketNotifier::activated, this, [this] {
        int peer = -1;
        while ((peer = ::accept4(m_native->listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
            if (samePeer(peer)) {
                receive(peer);
            } else {
                ::close(peer);
            }
        }
    });
    return true;
}

// Reads one peer's paths to their end.
void InstanceLink::receive(int peer) {
    auto *notifier = new QSocketNotifier(peer, QSocketNotifier::Read, this);
    auto text = std::make_shared<QByteArray>();
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, peer, text] {
        char buffer[4096];
        ssize_t got = 0;
        while (text->size() < kMostBytes && (got = ::recv(peer, buffer, sizeof buffer, 0)) > 0) {
            text->append(buffer, got);
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR) && text->size() < kMostBytes) {
            return; // more to come
        }
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(peer);
        const QStringList paths = QString::fromUtf8(*text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (got == 0 && !paths.isEmpty()) { // whole, and not a probe's
            emit opened(paths);
        }
    });
}

#endif

} // namespace tarnovel
