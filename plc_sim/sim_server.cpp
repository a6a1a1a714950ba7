// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_sim/sim_server.h"

#include "plc_link/modbus_frame.h"
#include "plc_sim/slave_core.h"

#include <modbus.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <list>
#include <set>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

// The range a request reads or writes, as a mapping of its own at its own
// protocol addresses, so that the reply is sent without the core's mutex
// and masters on other connections never wait for this one's send. A read
// copies the range in; a write's values are carried out from its PDU, and
// libmodbus writes them here again as it answers.
struct RangeCopy {
    std::array<std::uint8_t, 2000> bits{};
    std::array<std::uint16_t, 125> registers{};
    modbus_mapping_t mapping{};
};

// The range was judged to lie inside the memory; a read's copy is taken
// under the core's mutex.
void mapRange(const SimSlave::Core &core, const Judged &judged, RangeCopy &copy) {
    const std::size_t from = judged.offset;
    modbus_mapping_t &mapping = copy.mapping;
    const auto bits = [&](const std::vector<std::uint8_t> &table, int &start, int &size, std::uint8_t *&tab) {
        const std::size_t count = std::min<std::size_t>(judged.count, copy.bits.size());
        if (!judged.write) {
            std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(from), count, copy.bits.begin());
        }
        start = static_cast<int>(from);
        size = static_cast<int>(count);
        tab = copy.bits.data();
    };
    const auto registers = [&](const std::vector<std::uint16_t> &table, std::size_t first, int &start,
                               int &size, std::uint16_t *&tab) {
        const std::size_t count = std::min<std::size_t>(judged.count, copy.registers.size());
        if (!judged.write) {
            std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(from - first), count,
                        copy.registers.begin());
        }
        start = static_cast<int>(from);
        size = static_cast<int>(count);
        tab = copy.registers.data();
    };
    switch (judged.table) {
    case ModbusTable::Coil:
        bits(core.coils, mapping.start_bits, mapping.nb_bits, mapping.tab_bits);
        break;
    case ModbusTable::DiscreteInput:
        bits(core.inputs, mapping.start_input_bits, mapping.nb_input_bits, mapping.tab_input_bits);
        break;
    case ModbusTable::InputRegister:
        registers(core.inputRegisters, 0, mapping.start_input_registers, mapping.nb_input_registers,
                  mapping.tab_input_registers);
        break;
    case ModbusTable::HoldingRegister:
        registers(core.holding, core.setup.address.holdOffset, mapping.start_registers, mapping.nb_registers,
                  mapping.tab_registers);
        break;
    }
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
    // Judged against the setup alone, and the write read from its PDU,
    // before the mutex: it is held for the memory only.
    const Judged judged = core.judge(adu + header, pduSize);
    std::optional<ReceivedWrite> write;
    if (!judged.exception && judged.write) {
        write = writeOf(judged, adu + header, client);
    }
    RangeCopy range;
    {
        const std::lock_guard lock(core.mutex);
        // A dropped request is lost on its way, so nothing of it is carried out.
        const bool dropped =
            faults.dropEvery > 0 && ++core.dropCounter % static_cast<std::uint64_t>(faults.dropEvery) == 0;
        core.recordRequest(judged, unit, client, dropped);
        if (dropped || (broadcast && !write)) {
            return;
        }
        if (judged.exception) {
            // Nothing read or written.
        } else if (write) {
            core.refresh(); // the generators' registers beside the write, brought up to now
            // Carried out before it is answered, even when the answer cannot go.
            core.apply(std::move(*write));
        } else {
            core.refresh();
            mapRange(core, judged, range);
        }
    }
    if (broadcast) {
        return;
    }
    if (judged.exception) {
        // Codes from 0x80 are exception replies' own: such a frame is no request.
        if (judged.function < 0x80) {
            modbus_reply_exception(context, adu, static_cast<unsigned>(*judged.exception));
        }
        return;
    }
    if (judged.write) {
        mapRange(core, judged, range);
    }
    modbus_reply(context, adu, length, &range.mapping);
}

std::string socketAddressText(const sockaddr *address, socklen_t size) {
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    if (getnameinfo(address, size, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) !=
        0) {
        return "?";
    }
    // Appended piece by piece: GCC 12 at -O3 takes the joined temporaries for
    // an overlapping copy (a false -Wrestrict).
    std::string text;
    const bool six = address->sa_family == AF_INET6;
    text += six ? "[" : "";
    text += host;
    text += six ? "]:" : ":";
    text += port;
    return text;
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

#ifdef TCP_CORK
// Replies to requests that came together leave together: one segment and
// one wake-up of the master instead of one a reply.
void setCork(Socket socket, bool on) {
    const int cork = on ? 1 : 0;
    setsockopt(socket, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
}
#endif

// The PDU bytes of a request as libmodbus frames one by its function code:
// the function's fixed fields and its data; none before its byte count has
// come. TCP's length field must cover at least this much.
std::optional<int> requestPduBytes(const std::uint8_t *pdu, int have) {
    const std::uint8_t function = pdu[0];
    const auto counted = [&](int fixed, int countAt) -> std::optional<int> {
        return have > countAt ? std::optional<int>(fixed + pdu[countAt]) : std::nullopt;
    };
    if (function >= 1 && function <= 6) {
        return 5;
    }
    if (function == 15 || function == 16) {
        return counted(6, 5);
    }
    if (function == 0x16) {
        return 7;
    }
    if (function == 0x17) {
        return counted(10, 9);
    }
    return 1;
}

// The bytes of an RTU request: unit, PDU, CRC.
int rtuRequestBytes(const std::uint8_t *adu) {
    return 3 + requestPduBytes(adu + 1, MODBUS_RTU_MAX_ADU_LENGTH).value_or(1);
}

// A connection's bytes as they came, cut into requests by their MBAP
// length: every request already received is answered without a wait or a
// system call of its own, and their replies leave together.
class TcpFrames {
  public:
    enum class Next {
        Request, // frame() and frameSize() hold it
        Partial, // more bytes are needed
        Broken,  // a header that frames nothing: the stream has no boundary left
    };

    Next next() {
        const int have = m_end - m_begin;
        if (have < kMbap + 1) {
            return Next::Partial;
        }
        const std::uint8_t *head = m_bytes.data() + m_begin;
        const int declared = head[4] << 8 | head[5]; // the unit and the PDU
        if (head[2] != 0 || head[3] != 0 || declared < 2 ||
            declared + kMbap - 1 > MODBUS_TCP_MAX_ADU_LENGTH) {
            return Next::Broken;
        }
        // libmodbus frames by the function code; a length field shorter than
        // that leaves the stream without a boundary.
        const auto fields = requestPduBytes(head + kMbap, std::min(have - kMbap, declared - 1));
        if (fields && *fields > declared - 1) {
            return Next::Broken;
        }
        m_size = declared + kMbap - 1;
        return have >= m_size ? Next::Request : Next::Partial;
    }
    std::uint8_t *frame() { return m_bytes.data() + m_begin; }
    int frameSize() const { return m_size; }
    void drop() { m_begin += m_size; }

    // Reads what has come; false when the peer closed or failed.
    bool fill(Socket socket) {
        if (m_begin > 0) {
            std::copy(m_bytes.begin() + m_begin, m_bytes.begin() + m_end, m_bytes.begin());
            m_end -= m_begin;
            m_begin = 0;
        }
        const int got = receive(socket, m_bytes.data() + m_end, static_cast<int>(m_bytes.size()) - m_end);
        if (got <= 0) {
            return false;
        }
        m_end += got;
        return true;
    }
    bool empty() const { return m_begin == m_end; }

  private:
    static constexpr int kMbap = 7; // with the unit
    std::array<std::uint8_t, 4096 + MODBUS_TCP_MAX_ADU_LENGTH> m_bytes{};
    int m_begin = 0;
    int m_end = 0;
    int m_size = 0;
};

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

    void event(ConnectionEventKind kind, const std::string &client, int unit = 0) {
        const std::lock_guard lock(eventsMutex);
        if (events.size() >= kMostEvents) {
            events.pop_front();
        }
        events.push_back({std::chrono::system_clock::now(), kind, client, unit});
    }

    // A request for another unit id: no answer, but logged, and said once
    // for each client and unit, for a master set to the wrong unit looks
    // just like a silent line.
    void ignore(const std::uint8_t *adu, int header, std::size_t pduSize, const std::string &client,
                std::set<int> &asked) {
        SimSlave::Core &core = slave.core();
        const Judged judged = core.judge(adu + header, pduSize);
        {
            const std::lock_guard lock(core.mutex);
            core.recordRequest(judged, adu[header - 1], client, false, true);
        }
        if (asked.insert(adu[header - 1]).second) {
            event(ConnectionEventKind::OtherUnit, client, adu[header - 1]);
        }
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
            closeSocket(client.socket);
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
        closeSocket(client.socket);
    }
    connections.clear();
    closeSocket(listener);
}

void SimServer::Running::serveClient(Client &client, const std::string &name) {
    const Socket socket = client.socket;
    setSendTimeout(socket);
    // Each reply goes out at once: Nagle would hold a reply back until the
    // last one is acknowledged, 40 ms for a master with requests in flight.
    const int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay), sizeof noDelay);
    // libmodbus replies on the socket; the requests are framed here.
    modbus_t *context = modbus_new_tcp("127.0.0.1", 0);
    modbus_set_socket(context, static_cast<int>(socket));
    SimSlave::Core &core = slave.core();
    const int unit = core.setup.unit;
    auto heard = std::chrono::steady_clock::now(); // the last whole request
    auto lastByte = heard;
    bool idle = false;
    [[maybe_unused]] bool corked = false;
    TcpFrames frames;
    std::set<int> askedUnits; // other units this client asked for
    while (!stop) {
        const TcpFrames::Next next = frames.next();
        if (next == TcpFrames::Next::Broken) {
            break;
        }
        if (next == TcpFrames::Next::Partial) {
#ifdef TCP_CORK
            if (corked) {
                setCork(socket, corked = false);
            }
#endif
            const auto now = std::chrono::steady_clock::now();
            // A client that stalls mid-frame is closed, so that a slow one holds no thread for long.
            if (!frames.empty() && now - lastByte > std::chrono::microseconds(kByteTimeoutUs)) {
                break;
            }
            if (frames.empty() && now - heard > options.idleLimit) {
                idle = true;
                break;
            }
            if (readable(socket, kLook)) {
                if (!frames.fill(socket)) {
                    break;
                }
                lastByte = std::chrono::steady_clock::now();
            }
            continue;
        }
        heard = lastByte;
        std::uint8_t *adu = frames.frame();
        const int length = frames.frameSize();
        frames.drop();
        // 0xFF is the unit of a server addressed by its IP alone, and
        // libmodbus's default: answered as the setup's own.
        if (unit != 0 && adu[6] != unit && adu[6] != 0xFF) {
            ignore(adu, 7, static_cast<std::size_t>(length - 7), name, askedUnits);
            continue; // another unit's: no answer, as on a serial line
        }
        ++requests;
#ifdef TCP_CORK
        if (!corked && frames.next() == TcpFrames::Next::Request) {
            setCork(socket, corked = true);
        }
#endif
        answer(core, context, adu, 7, length, static_cast<std::size_t>(length - 7), name, faults(), false);
    }
    modbus_free(context);
    // Closed by the accepting thread once joined, so that a stop never
    // shuts a descriptor the system has given to another socket since.
    shutdown(socket, kBothWays);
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
    std::set<int> askedUnits; // other units masters on the line asked for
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
            if (plc::crc16({adu, static_cast<std::size_t>(bytes - 2)}) != crc) {
                // Noise on the line, or a frame cut short: nobody's request.
            } else if (anyUnit) {
                unit = adu[0];
                ++requests;
                answer(core, context, adu, 1, bytes, static_cast<std::size_t>(bytes - 3), rtu.device,
                       faults(), false);
            } else {
                ignore(adu, 1, static_cast<std::size_t>(bytes - 3), rtu.device, askedUnits);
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
