// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_sim/sim_server.h"

#include "plc_link/modbus_frame.h"
#include "plc_sim/slave_core.h"

#include <modbus.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace tarnovel::sim {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
void closeSocket(Socket socket) {
    closesocket(socket);
}
int socketError() {
    return WSAGetLastError();
}
constexpr int kInUse = WSAEADDRINUSE;
constexpr int kNeedsRights = WSAEACCES;
constexpr int kBothWays = SD_BOTH;
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
void closeSocket(Socket socket) {
    close(socket);
}
int socketError() {
    return errno;
}
constexpr int kInUse = EADDRINUSE;
constexpr int kNeedsRights = EACCES;
constexpr int kBothWays = SHUT_RDWR;
#endif

using namespace std::chrono_literals;

// How often a serving thread looks at the stop flag: stop() waits for the
// slowest of them, within its 0.5 s.
constexpr auto kLook = 50ms;
// The longest silence inside a frame: a client that stalls mid-frame is
// closed, so that a slow one holds no thread for long.
constexpr int kByteTimeoutUs = 150'000;
constexpr int kMostEvents = 10'000;

int receive(Socket socket, std::uint8_t *into, int size) {
#ifdef _WIN32
    return recv(socket, reinterpret_cast<char *>(into), size, 0);
#else
    return static_cast<int>(recv(socket, into, static_cast<std::size_t>(size), 0));
#endif
}

bool readable(Socket socket, std::chrono::milliseconds wait) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval time{0, static_cast<long>(std::chrono::microseconds(wait).count())};
    return select(static_cast<int>(socket) + 1, &set, nullptr, nullptr, &time) > 0;
}

// libmodbus's mapping laid over the core's memory, so that modbus_reply
// reads and writes it in place. Under the core's mutex.
modbus_mapping_t mappingOf(SimSlave::Core &core) {
    modbus_mapping_t mapping{};
    mapping.nb_bits = static_cast<int>(core.coils.size());
    mapping.nb_input_bits = static_cast<int>(core.inputs.size());
    mapping.nb_input_registers = static_cast<int>(core.inputRegisters.size());
    mapping.nb_registers = static_cast<int>(core.holding.size());
    mapping.start_registers = static_cast<int>(core.setup.address.holdOffset);
    mapping.tab_bits = core.coils.data();
    mapping.tab_input_bits = core.inputs.data();
    mapping.tab_input_registers = core.inputRegisters.data();
    mapping.tab_registers = core.holding.data();
    return mapping;
}

struct Faults {
    std::chrono::milliseconds delay{0};
    int dropEvery = 0;
    const std::atomic<bool> *stop = nullptr;
};

// The one answering path: serving and answerPdu both come here. `adu` is
// the request as libmodbus holds it, `length` its bytes as modbus_receive
// gave them, the PDU `pduSize` bytes from `header`. A broadcast is carried
// out and not answered.
void answer(SimSlave::Core &core, modbus_t *context, std::uint8_t *adu, int header, int length,
            std::size_t pduSize, const std::string &client, const Faults &faults, bool broadcast) {
    if (faults.delay > 0ms) {
        const auto until = std::chrono::steady_clock::now() + faults.delay;
        while (std::chrono::steady_clock::now() < until && !(faults.stop && *faults.stop)) {
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                10ms, until - std::chrono::steady_clock::now()));
        }
    }
    const std::uint8_t unit = adu[header - 1];
    const std::lock_guard lock(core.mutex);
    core.refresh();
    const Judged judged = core.judge(adu + header, pduSize);
    // A dropped request is lost on its way, so nothing of it is carried out.
    const bool dropped =
        faults.dropEvery > 0 && ++core.dropCounter % static_cast<std::uint64_t>(faults.dropEvery) == 0;
    core.recordRequest(judged, unit, client, dropped);
    if (dropped || (broadcast && (judged.exception || !judged.write))) {
        return;
    }
    if (judged.exception) {
        // Codes from 0x80 are exception replies' own: such a frame is no request.
        if (judged.function < 0x80) {
            modbus_reply_exception(context, adu, static_cast<unsigned>(*judged.exception));
        }
        return;
    }
    modbus_mapping_t mapping = mappingOf(core);
    // The memory changes before the reply goes, so a write counts even when
    // its reply finds the client gone.
    modbus_reply(context, adu, length, &mapping);
    if (judged.write) {
        core.recordWrite(judged, adu + header, client);
    }
}

std::string socketAddressText(const sockaddr *address, socklen_t size) {
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    if (getnameinfo(address, size, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) !=
        0) {
        return "?";
    }
    const bool six = address->sa_family == AF_INET6;
    return (six ? "[" : "") + std::string(host) + (six ? "]:" : ":") + port;
}

void setSendTimeout(Socket socket) {
#ifdef _WIN32
    const DWORD ms = kByteTimeoutUs / 1000;
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char *>(&ms), sizeof ms);
#else
    const timeval time{0, kByteTimeoutUs};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
#endif
}

// Reads exactly `size` more bytes, each within the byte timeout.
bool readMore(Socket socket, std::uint8_t *into, int size) {
    int got = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kByteTimeoutUs);
    while (got < size && std::chrono::steady_clock::now() < until) {
        if (!readable(socket, kLook)) {
            continue;
        }
        const int n = receive(socket, into + got, size - got);
        if (n <= 0) {
            return false;
        }
        got += n;
    }
    return got == size;
}

// The bytes of an RTU request as libmodbus frames one: unit, function,
// the function's fixed fields, its data, the CRC.
int rtuRequestBytes(const std::uint8_t *adu) {
    const std::uint8_t function = adu[1];
    if (function >= 1 && function <= 6) {
        return 8;
    }
    if (function == 15 || function == 16) {
        return 9 + adu[6];
    }
    if (function == 0x16) {
        return 10;
    }
    if (function == 0x17) {
        return 13 + adu[10];
    }
    return 4;
}

} // namespace

struct SimServer::Running {
    struct Client {
        std::thread thread;
        std::atomic<bool> done{false};
        Socket socket = kNoSocket;
    };

    Running(SimSlave &served, ServeOptions serveOptions) : slave(served), options(serveOptions) {}

    SimSlave &slave;
    ServeOptions options;
    std::atomic<bool> stop{false};
    std::thread thread;
    std::atomic<int> clients{0};
    std::atomic<std::uint64_t> requests{0};
    std::string listening; // set before the thread starts
    Socket listener = kNoSocket;
    modbus_t *line = nullptr; // RTU: the device opened
    plc::RtuTarget rtu;
    std::list<Client> connections; // by the accepting thread only
    std::mutex eventsMutex;
    std::deque<ConnectionEvent> events; // under eventsMutex
#ifdef _WIN32
    bool winsock = false;
#endif

    Faults faults() const {
        return {options.delay, options.dropEvery, &stop};
    }

    void event(ConnectionEventKind kind, const std::string &client) {
        const std::lock_guard lock(eventsMutex);
        if (events.size() >= kMostEvents) {
            events.pop_front();
        }
        events.push_back({std::chrono::system_clock::now(), kind, client});
    }

    void acceptLoop();
    void serveClient(Client &client, const std::string &name);
    void rtuLoop();
};

void SimServer::Running::acceptLoop() {
    while (!stop) {
        connections.remove_if([](Client &client) {
            if (!client.done) {
                return false;
            }
            client.thread.join();
            return true;
        });
        if (!readable(listener, kLook)) {
            continue;
        }
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const Socket socket = accept(listener, reinterpret_cast<sockaddr *>(&peer), &size);
        if (socket == kNoSocket) {
            continue;
        }
        const std::string name = socketAddressText(reinterpret_cast<sockaddr *>(&peer), size);
        if (clients >= options.maxConnections) {
            closeSocket(socket);
            event(ConnectionEventKind::RefusedPastLimit, name);
            continue;
        }
        ++clients;
        event(ConnectionEventKind::Connected, name);
        Client &client = connections.emplace_back();
        client.socket = socket;
        client.thread = std::thread([this, &client, name] { serveClient(client, name); });
    }
    // A client inside a frame wakes at once when its socket shuts.
    for (Client &client : connections) {
        shutdown(client.socket, kBothWays);
    }
    for (Client &client : connections) {
        client.thread.join();
    }
    connections.clear();
    closeSocket(listener);
}

void SimServer::Running::serveClient(Client &client, const std::string &name) {
    const Socket socket = client.socket;
    setSendTimeout(socket);
    modbus_t *context = modbus_new_tcp("127.0.0.1", 0);
    modbus_set_socket(context, static_cast<int>(socket));
    modbus_set_indication_timeout(context, 0, kByteTimeoutUs);
    modbus_set_byte_timeout(context, 0, kByteTimeoutUs);
    SimSlave::Core &core = slave.core();
    const int unit = core.setup.unit;
    auto heard = std::chrono::steady_clock::now();
    bool idle = false;
    std::uint8_t adu[MODBUS_TCP_MAX_ADU_LENGTH] = {};
    while (!stop) {
        if (!readable(socket, kLook)) {
            if (std::chrono::steady_clock::now() - heard > options.idleLimit) {
                idle = true;
                break;
            }
            continue;
        }
        int length = modbus_receive(context, adu);
        if (length <= 7) {
            break; // closed, stalled mid-frame, or a frame libmodbus cannot take
        }
        heard = std::chrono::steady_clock::now();
        // libmodbus frames by the function code; the MBAP length field is
        // the frame's own measure. A frame shorter than its fields leaves
        // the stream without a boundary, so the connection goes.
        const int declared = adu[4] << 8 | adu[5];
        if (adu[2] != 0 || adu[3] != 0 || declared < length - 6 || declared + 6 > MODBUS_TCP_MAX_ADU_LENGTH) {
            break;
        }
        if (declared > length - 6) {
            if (!readMore(socket, adu + length, declared - (length - 6))) {
                break;
            }
            length = declared + 6;
        }
        if (unit != 0 && adu[6] != unit) {
            continue; // another unit's: no answer, as on a serial line
        }
        ++requests;
        answer(core, context, adu, 7, length, static_cast<std::size_t>(length - 7), name, faults(), false);
    }
    modbus_free(context);
    closeSocket(socket);
    event(idle ? ConnectionEventKind::ClosedIdle : ConnectionEventKind::Closed, name);
    --clients;
    client.done = true;
}

namespace {

modbus_t *openLine(const plc::RtuTarget &target, int unit) {
    modbus_t *line =
        modbus_new_rtu(target.device.c_str(), target.baud, target.parity, target.dataBits, target.stopBits);
    if (line == nullptr) {
        return nullptr;
    }
    modbus_set_slave(line, unit);
    if (modbus_connect(line) == -1) {
        modbus_free(line);
        return nullptr;
    }
    modbus_set_indication_timeout(line, 0, static_cast<std::uint32_t>(kLook.count() * 1000));
    modbus_set_byte_timeout(line, 0, 50'000);
    return line;
}

} // namespace

void SimServer::Running::rtuLoop() {
    SimSlave::Core &core = slave.core();
    const bool anyUnit = core.setup.unit == 0;
    int unit = anyUnit ? 1 : core.setup.unit;
    std::uint8_t adu[MODBUS_RTU_MAX_ADU_LENGTH + 16] = {};
#ifndef _WIN32
    // A context of its own on the line's descriptor, made new after a frame
    // for another unit: libmodbus would take the next frame for that
    // unit's reply and drop it, the master's next request on a line with no other slave.
    const auto fresh = [this, &unit] {
        modbus_t *context =
            modbus_new_rtu(rtu.device.c_str(), rtu.baud, rtu.parity, rtu.dataBits, rtu.stopBits);
        modbus_set_socket(context, modbus_get_socket(line));
        modbus_set_slave(context, unit);
        modbus_set_indication_timeout(context, 0, static_cast<std::uint32_t>(kLook.count() * 1000));
        modbus_set_byte_timeout(context, 0, 50'000);
        return context;
    };
    modbus_t *context = fresh();
#else
    // The line opened again: its handle is libmodbus's own.
    const auto fresh = [this, &unit] {
        modbus_close(line);
        modbus_free(line);
        line = openLine(rtu, unit);
        return line;
    };
    modbus_t *context = line;
#endif
    while (!stop && context != nullptr) {
        const int length = modbus_receive(context, adu);
        if (length < 0) {
            if (errno != ETIMEDOUT) {
                // A bad frame, or a line gone (a USB adapter pulled): no spinning on it.
                modbus_flush(context);
                std::this_thread::sleep_for(10ms);
            }
            continue;
        }
        if (length == 0) {
            // A frame for another unit, read but not checked.
            const int bytes = rtuRequestBytes(adu);
            const auto crc = static_cast<std::uint16_t>(adu[bytes - 1] << 8U | adu[bytes - 2]);
            if (anyUnit && plc::crc16({adu, static_cast<std::size_t>(bytes - 2)}) == crc) {
                unit = adu[0];
                ++requests;
                answer(core, context, adu, 1, bytes, static_cast<std::size_t>(bytes - 3), rtu.device,
                       faults(), false);
            }
#ifndef _WIN32
            modbus_free(context);
#endif
            context = fresh();
            continue;
        }
        ++requests;
        answer(core, context, adu, 1, length, static_cast<std::size_t>(length - 3), rtu.device, faults(),
               adu[0] == MODBUS_BROADCAST_ADDRESS);
    }
#ifndef _WIN32
    modbus_free(context);
#endif
}

SimServer::SimServer(SimSlave &slave, ServeOptions options)
    : m_running(std::make_unique<Running>(slave, options)) {}

SimServer::~SimServer() {
    stop();
    if (m_running->line != nullptr) {
        modbus_close(m_running->line);
        modbus_free(m_running->line);
    }
#ifdef _WIN32
    if (m_running->winsock) {
        WSACleanup();
    }
#endif
}

std::variant<std::string, ServeError> SimServer::startTcp(const plc::TcpTarget &target) {
    Running &running = *m_running;
    if (running.thread.joinable()) {
        return ServeError{ServeFailure::CannotListen, 0};
    }
#ifdef _WIN32
    WSADATA data;
    if (!running.winsock && WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return ServeError{ServeFailure::CannotListen, socketError()};
    }
    running.winsock = true;
#endif
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string host = target.host.empty() ? "127.0.0.1" : target.host;
    if (getaddrinfo(host.c_str(), target.port.c_str(), &hints, &found) != 0 || found == nullptr) {
        return ServeError{ServeFailure::BadHost, 0};
    }
    const Socket listener = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (listener == kNoSocket) {
        const int error = socketError();
        freeaddrinfo(found);
        return ServeError{ServeFailure::CannotListen, error};
    }
#ifdef _WIN32
    const BOOL exclusive = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&exclusive),
               sizeof exclusive);
#else
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
#endif
    const bool bound = bind(listener, found->ai_addr, static_cast<socklen_t>(found->ai_addrlen)) == 0;
    int error = bound ? 0 : socketError();
    freeaddrinfo(found);
    if (!bound) {
        closeSocket(listener);
        if (error == kInUse) {
            return ServeError{ServeFailure::AddressInUse, error};
        }
        if (error == kNeedsRights) {
            return ServeError{ServeFailure::PortNeedsRights, error};
        }
#ifndef _WIN32
        if (error == EADDRNOTAVAIL) {
            return ServeError{ServeFailure::BadHost, error};
        }
#else
        if (error == WSAEADDRNOTAVAIL) {
            return ServeError{ServeFailure::BadHost, error};
        }
#endif
        return ServeError{ServeFailure::CannotListen, error};
    }
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        error = socketError();
        closeSocket(listener);
        return ServeError{ServeFailure::CannotListen, error};
    }
    running.listener = listener;
    running.slave.core().logRequests = running.options.logRequests;
    running.listening = socketAddressText(reinterpret_cast<sockaddr *>(&address), size);
    running.thread = std::thread([&running] { running.acceptLoop(); });
    return running.listening;
}

std::variant<std::string, ServeError> SimServer::startRtu(const plc::RtuTarget &target) {
    Running &running = *m_running;
    if (running.thread.joinable()) {
        return ServeError{ServeFailure::CannotOpenDevice, 0};
    }
    const int unit = running.slave.setup().unit;
    errno = 0;
    running.line = openLine(target, unit == 0 ? 1 : unit);
    if (running.line == nullptr) {
        return ServeError{ServeFailure::CannotOpenDevice, errno};
    }
    running.rtu = target;
    running.slave.core().logRequests = running.options.logRequests;
    running.listening = target.device;
    running.thread = std::thread([&running] { running.rtuLoop(); });
    return running.listening;
}

void SimServer::stop() {
    m_running->stop = true;
    if (m_running->thread.joinable()) {
        m_running->thread.join();
    }
}

ServerStats SimServer::stats() const {
    return {m_running->listening, m_running->clients.load(), m_running->requests.load()};
}

std::vector<ConnectionEvent> SimServer::takeConnectionEvents() {
    const std::lock_guard lock(m_running->eventsMutex);
    std::vector<ConnectionEvent> taken(m_running->events.begin(), m_running->events.end());
    m_running->events.clear();
    return taken;
}

namespace {

// Two ends of one stream: modbus_reply writes its answer into one, and it
// is read back from the other.
bool connectedPair(Socket (&ends)[2]) {
#ifdef _WIN32
    const Socket listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    bool made = listener != kNoSocket && bind(listener, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
                listen(listener, 1) == 0 &&
                getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    ends[0] = made ? socket(AF_INET, SOCK_STREAM, 0) : kNoSocket;
    made = made && ends[0] != kNoSocket &&
           connect(ends[0], reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ends[1] = made ? accept(listener, nullptr, nullptr) : kNoSocket;
    closeSocket(listener);
    if (ends[1] == kNoSocket) {
        closeSocket(ends[0]);
        return false;
    }
    return true;
#else
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        return false;
    }
    ends[0] = fds[0];
    ends[1] = fds[1];
    return true;
#endif
}

} // namespace

std::vector<std::uint8_t> answerPdu(SimSlave &slave, const std::vector<std::uint8_t> &pdu,
                                    const std::string &client) {
    constexpr int kHeader = 7;
    if (pdu.empty() || pdu.size() > MODBUS_TCP_MAX_ADU_LENGTH - kHeader) {
        return {}; // no frame carries it
    }
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return {};
    }
#endif
    std::vector<std::uint8_t> reply;
    Socket ends[2] = {kNoSocket, kNoSocket};
    if (connectedPair(ends)) {
        std::uint8_t adu[MODBUS_TCP_MAX_ADU_LENGTH] = {};
        const auto length = static_cast<int>(kHeader + pdu.size());
        const auto declared = static_cast<std::uint16_t>(pdu.size() + 1);
        adu[4] = static_cast<std::uint8_t>(declared >> 8U);
        adu[5] = static_cast<std::uint8_t>(declared & 0xFFU);
        adu[6] = static_cast<std::uint8_t>(slave.setup().unit);
        std::copy(pdu.begin(), pdu.end(), adu + kHeader);
        modbus_t *context = modbus_new_tcp("127.0.0.1", 0);
        modbus_set_socket(context, static_cast<int>(ends[0]));
        answer(slave.core(), context, adu, kHeader, length, pdu.size(), client, Faults{}, false);
        modbus_free(context);
        std::uint8_t back[MODBUS_TCP_MAX_ADU_LENGTH + 8];
        int got = 0;
        while (got < static_cast<int>(sizeof back) && readable(ends[1], 0ms)) {
            const int n = receive(ends[1], back + got, static_cast<int>(sizeof back) - got);
            if (n <= 0) {
                break;
            }
            got += n;
        }
        if (got > kHeader) {
            reply.assign(back + kHeader, back + got);
        }
        closeSocket(ends[0]);
        closeSocket(ends[1]);
    }
#ifdef _WIN32
    WSACleanup();
#endif
    return reply;
}

} // namespace tarnovel::sim
