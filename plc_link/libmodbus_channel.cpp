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
#include <netdb.h>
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

#ifdef _WIN32
// libmodbus waits for a TCP connection on Microsoft Windows by the write set
// alone, where Winsock reports a failed connect in the except set, and leaves
// errno at 0. Connect once more to learn why, within the same timeout.
int windowsConnectError(const TcpTarget &tcp, std::chrono::milliseconds timeout) {
    const Addresses found = lookUp(tcp);
    if (!found) {
        return EHOSTUNREACH;
    }
    int error = ETIMEDOUT;
    const SOCKET probe = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    u_long nonBlocking = 1;
    if (probe != INVALID_SOCKET && ioctlsocket(probe, FIONBIO, &nonBlocking) == 0 &&
        connect(probe, found->ai_addr, static_cast<int>(found->ai_addrlen)) == SOCKET_ERROR &&
        WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set failed;
        FD_ZERO(&failed);
        FD_SET(probe, &failed);
        timeval wait{static_cast<long>(timeout.count() / 1000),
                     static_cast<long>(timeout.count() % 1000 * 1000)};
        if (select(0, nullptr, nullptr, &failed, &wait) > 0) {
            int code = 0;
            int size = sizeof code;
            getsockopt(probe, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&code), &size);
            error = code == WSAECONNREFUSED                             ? ECONNREFUSED
                    : code == WSAEHOSTUNREACH || code == WSAENETUNREACH ? EHOSTUNREACH
                                                                        : ETIMEDOUT;
        }
    }
    if (probe != INVALID_SOCKET) {
        closesocket(probe);
    }
    return error;
}
#endif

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

class LibmodbusChannel final : public ByteChannel {
  public:
    LibmodbusChannel(modbus_t *context, const LinkSettings &settings)
        : m_context(context), m_settings(settings) {}
    ~LibmodbusChannel() override {
        modbus_close(m_context);
        modbus_free(m_context);
    }
    LibmodbusChannel(const LibmodbusChannel &) = delete;
    LibmodbusChannel &operator=(const LibmodbusChannel &) = delete;

    int connect() {
        if (modbus_connect(m_context) == 0) {
            return 0;
        }
        int error = errno;
#ifdef _WIN32
        if (const auto *tcp = std::get_if<TcpTarget>(&m_settings.target); tcp != nullptr && error == 0) {
            error = windowsConnectError(*tcp, m_settings.timeout);
        }
#endif
        return error;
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

LinkResult<std::unique_ptr<ByteChannel>> openLibmodbusChannel(const LinkSettings &settings) {
    const auto *tcp = std::get_if<TcpTarget>(&settings.target);
    if (tcp != nullptr && !resolves(*tcp)) {
        return LinkFailure{LinkError::NameNotResolved};
    }
    modbus_t *context = createContext(settings);
    if (context == nullptr) {
        return connectionFailure(errno);
    }
    // libmodbus's connect of TCP waits for the response timeout.
    modbus_set_response_timeout(context, static_cast<std::uint32_t>(settings.timeout.count() / 1000),
                                static_cast<std::uint32_t>(settings.timeout.count() % 1000 * 1000));
    auto channel = std::make_unique<LibmodbusChannel>(context, settings);
    if (const int error = channel->connect(); error != 0) {
        return connectionFailure(error);
    }
    return std::unique_ptr<ByteChannel>(std::move(channel));
}

} // namespace tarnovel::plc
