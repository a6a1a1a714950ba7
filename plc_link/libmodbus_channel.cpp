// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Connections made by libmodbus: TCP everywhere, and serial lines where
// they are file descriptors. The bytes themselves are sent and read here,
// so that a reply's whole wait is bounded, not each byte's.
#include "plc_link/libmodbus_channel.h"

#include "plc_link/connection_failure.h"

#include <modbus.h>

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tarnovel::plc {
namespace {

// Reads of waiting bytes before a request; a slave cannot pad faster.
constexpr int kMostDiscards = 64;

using Addresses = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// The target's addresses, or none when its name does not resolve.
Addresses lookUp(const TcpTarget &tcp) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(tcp.host.c_str(), tcp.port.c_str(), &hints, &found) != 0) {
        found = nullptr;
    }
    return {found, &freeaddrinfo};
}

// libmodbus says "connection refused" for a name that does not resolve.
bool resolves(const TcpTarget &tcp) {
#ifdef _WIN32
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        return true; // let libmodbus report it
    }
#endif
    return lookUp(tcp) != nullptr;
}

int remainingMilliseconds(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// How often a connect that is waited for looks whether a stop was requested.
constexpr int kStopLookMs = 20;

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
void closeSocket(Socket socket) {
    closesocket(socket);
}
int socketError(int code) {
    return code == WSAECONNREFUSED                             ? ECONNREFUSED
           : code == WSAEHOSTUNREACH || code == WSAENETUNREACH ? EHOSTUNREACH
           : code == WSAETIMEDOUT                              ? ETIMEDOUT
                                                               : ECONNRESET;
}
#else
using Socket = int;
const Socket kNoSocket = -1;
void closeSocket(Socket socket) {
    ::close(socket);
}
int socketError(int code) {
    return code;
}
#endif

struct Connected {
    Socket socket = kNoSocket;
    int error = 0; // errno, or ECANCELED when stopped
};

// Waits for a non-blocking connect in short slices, so that a stop ends it
// at once rather than after the whole timeout: 1 connected, 0 not yet, -1 failed.
int connectDone(Socket socket, int waitMs, int &error) {
#ifdef _WIN32
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed); // where Winsock reports a refused connect
    timeval wait{0, waitMs * 1000};
    const int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready <= 0) {
        return ready == 0 ? 0 : (error = ECONNRESET, -1);
    }
    int code = 0;
    int size = sizeof code;
    getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&code), &size);
    if (FD_ISSET(socket, &failed) || code != 0) {
        error = socketError(code);
        return -1;
    }
    return 1;
#else
    pollfd watched{socket, POLLOUT, 0};
    const int ready = poll(&watched, 1, waitMs);
    if (ready <= 0) {
        return ready == 0 || errno == EINTR ? 0 : (error = errno, -1);
    }
    int code = 0;
    socklen_t size = sizeof code;
    getsockopt(socket, SOL_SOCKET, SO_ERROR, &code, &size);
    if (code != 0) {
        error = socketError(code);
        return -1;
    }
    return 1;
#endif
}

// A TCP connection to the first of the target's addresses that takes one,
// non-blocking as libmodbus keeps its own, within `timeout`.
Connected connectTcp(const TcpTarget &tcp, std::chrono::milliseconds timeout, const CancelToken *cancel) {
    const Addresses found = lookUp(tcp);
    if (!found) {
        return {kNoSocket, EHOSTUNREACH};
    }
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    int error = ETIMEDOUT;
    for (const addrinfo *address = found.get(); address != nullptr; address = address->ai_next) {
        const Socket socket = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (socket == kNoSocket) {
            continue;
        }
        // Requests are small and each waits for its reply: send them at once.
#ifdef _WIN32
        u_long nonBlocking = 1;
        ioctlsocket(socket, FIONBIO, &nonBlocking);
        const char noDelay = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const bool failed = ::connect(socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0;
        const int code = failed ? WSAGetLastError() : 0;
        int done = !failed ? 1 : code == WSAEWOULDBLOCK ? 0 : (error = socketError(code), -1);
#else
        fcntl(socket, F_SETFD, FD_CLOEXEC);
        fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
        const int noDelay = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const bool failed = ::connect(socket, address->ai_addr, address->ai_addrlen) != 0;
        const int code = failed ? errno : 0;
        int done = !failed ? 1 : code == EINPROGRESS ? 0 : (error = socketError(code), -1);
#endif
        while (done == 0) {
            if (cancel != nullptr && cancel->cancelled()) {
                closeSocket(socket);
                return {kNoSocket, ECANCELED};
            }
            const int left = remainingMilliseconds(deadline);
            if (left == 0) {
                closeSocket(socket);
                return {kNoSocket, ETIMEDOUT};
            }
            done = connectDone(socket, std::min(left, kStopLookMs), error);
        }
        if (done == 1) {
            return {socket, 0};
        }
        closeSocket(socket);
    }
    return {kNoSocket, error};
}

class LibmodbusChannel final : public ByteChannel {
  public:
    LibmodbusChannel(modbus_t *context, const LinkSettings &settings, const CancelToken *cancel)
        : m_context(context), m_settings(settings), m_cancel(cancel) {}
    ~LibmodbusChannel() override {
        modbus_close(m_context);
        modbus_free(m_context);
    }
    LibmodbusChannel(const LibmodbusChannel &) = delete;
    LibmodbusChannel &operator=(const LibmodbusChannel &) = delete;

    // 0, or the errno of a failed connect; ECANCELED when stopped.
    int connect() {
        if (const auto *tcp = std::get_if<TcpTarget>(&m_settings.target)) {
            // libmodbus's own connect waits the whole timeout, deaf to a stop.
            const Connected connected = connectTcp(*tcp, m_settings.timeout, m_cancel);
            if (connected.error == 0) {
                modbus_set_socket(m_context, static_cast<int>(connected.socket));
            }
            return connected.error;
        }
        return modbus_connect(m_context) == 0 ? 0 : errno;
    }

    int send(std::span<const std::uint8_t> bytes) override {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const auto rest = bytes.subspan(sent);
#ifdef _WIN32
            const int wrote = ::send(socket(), reinterpret_cast<const char *>(rest.data()),
                                     static_cast<int>(rest.size()), 0);
            if (wrote == SOCKET_ERROR) {
                return ECONNRESET;
            }
#else
            // A TCP peer that has gone must not raise SIGPIPE.
            const ssize_t wrote = tcp() ? ::send(socket(), rest.data(), rest.size(), MSG_NOSIGNAL)
                                        : ::write(socket(), rest.data(), rest.size());
            if (wrote < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno == EPIPE ? ECONNRESET : errno;
            }
#endif
            sent += static_cast<std::size_t>(wrote);
        }
        return 0;
    }

    Received receive(Deadline deadline, std::size_t most) override {
        std::vector<std::uint8_t> bytes(std::min(most, kLongestRead));
#ifdef _WIN32
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<SOCKET>(socket()), &readable);
        const int wait = remainingMilliseconds(deadline);
        timeval until{wait / 1000, wait % 1000 * 1000};
        if (select(0, &readable, nullptr, nullptr, &until) <= 0) {
            return {{}, ETIMEDOUT};
        }
        const int got =
            recv(socket(), reinterpret_cast<char *>(bytes.data()), static_cast<int>(bytes.size()), 0);
        if (got <= 0) {
            return {{}, ECONNRESET};
        }
#else
        pollfd watched{socket(), POLLIN, 0};
        int ready = 0;
        do {
            ready = poll(&watched, 1, remainingMilliseconds(deadline));
        } while (ready < 0 && errno == EINTR && std::chrono::steady_clock::now() < deadline);
        if (ready <= 0) {
            return {{}, ETIMEDOUT};
        }
        const ssize_t got = ::read(socket(), bytes.data(), bytes.size());
        if (got <= 0) {
            return {{}, got == 0 || errno == ECONNRESET ? ECONNRESET : errno};
        }
#endif
        bytes.resize(static_cast<std::size_t>(got));
        return {std::move(bytes), 0};
    }

    int startAfresh() override {
        if (!tcp()) {
            modbus_flush(m_context);
            return 0;
        }
        modbus_close(m_context);
        return connect();
    }

    std::size_t discardWaiting() override {
        std::size_t dropped = 0;
        std::uint8_t bytes[kLongestRead];
        for (int reads = 0; reads < kMostDiscards; ++reads) {
#ifdef _WIN32
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(static_cast<SOCKET>(socket()), &readable);
            timeval none{0, 0};
            if (select(0, &readable, nullptr, nullptr, &none) <= 0) {
                break;
            }
            const int got = recv(socket(), reinterpret_cast<char *>(bytes), sizeof bytes, 0);
#else
            pollfd watched{socket(), POLLIN, 0};
            if (poll(&watched, 1, 0) <= 0) {
                break;
            }
            const ssize_t got = ::read(socket(), bytes, sizeof bytes);
#endif
            if (got <= 0) {
                break; // a closed connection is for the request to find
            }
            dropped += static_cast<std::size_t>(got);
        }
        return dropped;
    }

  private:
    int socket() const {
        return modbus_get_socket(m_context);
    }
    bool tcp() const {
        return std::holds_alternative<TcpTarget>(m_settings.target);
    }

    modbus_t *m_context;
    LinkSettings m_settings;
    const CancelToken *m_cancel;
};

modbus_t *createContext(const LinkSettings &settings) {
    if (const auto *tcp = std::get_if<TcpTarget>(&settings.target)) {
        // The protocol-independent form: host names and IPv6 too.
        return modbus_new_tcp_pi(tcp->host.c_str(), tcp->port.c_str());
    }
    const auto &rtu = std::get<RtuTarget>(settings.target);
    return modbus_new_rtu(rtu.device.c_str(), rtu.baud, rtu.parity, rtu.dataBits, rtu.stopBits);
}

} // namespace

LinkResult<std::unique_ptr<ByteChannel>> openLibmodbusChannel(const LinkSettings &settings,
                                                              const CancelToken *cancel) {
    const auto *tcp = std::get_if<TcpTarget>(&settings.target);
    if (tcp != nullptr && !resolves(*tcp)) {
        return LinkFailure{LinkError::NameNotResolved};
    }
    modbus_t *context = createContext(settings);
    if (context == nullptr) {
        return connectionFailure(errno);
    }
    modbus_set_response_timeout(context, static_cast<std::uint32_t>(settings.timeout.count() / 1000),
                                static_cast<std::uint32_t>(settings.timeout.count() % 1000 * 1000));
    auto channel = std::make_unique<LibmodbusChannel>(context, settings, cancel);
    if (const int error = channel->connect(); error != 0) {
        return connectionFailure(error);
    }
    return std::unique_ptr<ByteChannel>(std::move(channel));
}

} // namespace tarnovel::plc
