// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/plc_test_server.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <netinet/in.h>
#include <pty.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// The calling thread's CPU time so far.
long long threadCpuNanoseconds() {
    // This clock counts only the thread that asks, so the figure means serving time only when
    // `serve` calls this on its own thread.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// `sendCrafted` also tells the framing by it: libmodbus gives a header length of 7 for TCP and 1
// for RTU.
constexpr int kTcpHeader = 7; // MBAP: transaction, protocol, length, unit

// The slave's own CRC, kept apart from the master's on purpose.
std::uint16_t modbusCrc(const std::vector<std::uint8_t> &bytes) {
    // Bits go through lowest first, hence the right shifts and the reflected polynomial 0xA001.
    // The single byte 0x01 gives 0x807E, which goes on the line as 7E 80.
    unsigned crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1U) ^ ((crc & 1U) != 0 ? 0xA001U : 0U);
        }
    }
    return static_cast<std::uint16_t>(crc);
}

// The data bytes that a right reply to `function` carries.
std::vector<std::uint8_t> replyData(const modbus_mapping_t &mapping, int function, int offset, int count) {
    std::vector<std::uint8_t> data;
    if (function <= 2) {
        const std::uint8_t *bits = function == 1 ? mapping.tab_bits : mapping.tab_input_bits;
        // Rounds up to whole bytes: 10 bits give 17 / 8 = 2 bytes. `resize` zeroes them, so the
        // six spare bits stay 0.
        data.resize(static_cast<std::size_t>(count + 7) / 8);
        for (int bit = 0; bit < count; ++bit) {
            // The mapping holds one bit per byte, the reply eight, the first in the lowest place:
            // bit 9 lands in byte 1 as 0x02. The sources must be 0 or 1, or they would spill into
            // neighbouring bits.
            data[static_cast<std::size_t>(bit / 8)] |=
                static_cast<std::uint8_t>(bits[offset + bit] << (bit % 8));
        }
        return data;
    }
    const std::uint16_t *words = function == 3 ? mapping.tab_registers : mapping.tab_input_registers;
    for (int k = 0; k < count; ++k) {
        data.push_back(static_cast<std::uint8_t>(words[offset + k] >> 8U));
        data.push_back(static_cast<std::uint8_t>(words[offset + k] & 0xFFU));
    }
    return data;
}

// A write that raises no SIGPIPE when the master has gone.
void sendBytes(int fd, const std::uint8_t *bytes, std::size_t size) {
    // `send` works on sockets only; on the pseudo-terminal it fails with ENOTSOCK and the bytes go
    // out through `write`.
    if (send(fd, bytes, size, MSG_NOSIGNAL) < 0 && errno == ENOTSOCK) {
        (void)!write(fd, bytes, size);
    }
}

bool readable(int fd, int milliseconds) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    // 50 ms becomes 0 s and 50000 µs. `select` may change both the set and the time, so each call
    // builds them anew; an error counts as not readable.
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(fd + 1, &set, nullptr, nullptr, &wait) > 0;
}

} // namespace

PlcTestServer::PlcTestServer(Memory memory, Behaviour behaviour)
    : m_memory(std::move(memory)), m_behaviour(behaviour) {}

PlcTestServer::~PlcTestServer() {
    // The order matters: the thread uses this object's members, so it must see the flag and be
    // joined before they go. Its waits are short (50 ms for a connection, 200 ms for a request,
    // 400 ms between dripped bytes), which bounds the join.
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_slave >= 0) {
        close(m_slave);
    }
}

int PlcTestServer::listenOn(sockaddr *address, socklen_t size) {
    const int listener = socket(address->sa_family, SOCK_STREAM, 0);
    socklen_t length = size;
    // `getsockname` overwrites `address` with the port the kernel chose, which the callers then
    // read back.
    if (listener < 0 || bind(listener, address, size) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, address, &length) != 0) {
        close(listener);
        return -1;
    }
    // The thread owns the listener from here and closes it at the end of `serveTcp`; callers only
    // test the sign of what is returned. As `listen` has already succeeded, a master may connect
    // before the thread first looks.
    m_thread = std::thread([this, listener] { serveTcp(listener); });
    return listener;
}

std::string PlcTestServer::startTcp() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // ephemeral
    if (listenOn(reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        return {};
    }
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

std::string PlcTestServer::startTcp6() {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    // The port stays 0 from the initialiser, so the kernel chooses it here too.
    address.sin6_addr = in6addr_loopback;
    if (listenOn(reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
        return {};
    }
    return "[::1]:" + std::to_string(ntohs(address.sin6_port));
}

std::string PlcTestServer::startRtu() {
    int master = -1;
    char name[128] = {};
    // Holding the slave side open until the destructor keeps the master side from reporting a
    // hang-up whenever the program under test closes its own descriptor.
    if (openpty(&master, &m_slave, name, nullptr, nullptr) != 0) {
        return {};
    }
    m_thread = std::thread([this, master] { serveRtu(master); });
    return name;
}

void PlcTestServer::serveTcp(int listener) {
    const auto until = std::chrono::steady_clock::now() + m_longestSession;
    while (!m_stop && std::chrono::steady_clock::now() < until) {
        if (!readable(listener, 50)) {
            continue;
        }
        const int connection = accept(listener, nullptr, nullptr);
        // Refusing means accepting and closing at once. After `goAwayAfter(3, 2)`, the third
        // request ends its session, two connections are closed here, and the next is served
        // because `m_refusals` has reached 0. A failed accept uses up no refusal.
        if (connection < 0 || (m_awayAfter == 0 && m_refusals > 0)) {
            m_refusals -= connection < 0 ? 0 : 1;
            close(connection);
            continue;
        }
        // The context never connects or listens; it supplies the TCP framing for the accepted
        // descriptor, which `modbus_free` does not close.
        modbus_t *context = modbus_new_tcp("127.0.0.1", 0);
        serve(context, connection);
        modbus_free(context);
        close(connection);
    }
    close(listener);
}

void PlcTestServer::serveRtu(int master) {
    // Nothing opens this device, so the line settings have no effect: the context is there for RTU
    // framing and its CRC, over the pseudo-terminal.
    modbus_t *context = modbus_new_rtu("/dev/null", 9600, 'E', 8, 1);
    modbus_set_slave(context, 1);
    serve(context, master);
    modbus_free(context);
    close(master);
}

void PlcTestServer::setMemory(const Memory &memory) {
    const std::lock_guard lock(m_mutex);
    m_change = memory;
    // The counter marks a change even when the values are equal. Two calls between requests leave
    // only the second memory to be picked up.
    ++m_changes;
}

std::optional<PlcTestServer::Memory> PlcTestServer::changeSince(int &seen) {
    const std::lock_guard lock(m_mutex);
    if (seen == m_changes) {
        return std::nullopt;
    }
    seen = m_changes;
    // Returns a copy made under the lock, so that `fill` can run without holding it.
    return m_change;
}

void PlcTestServer::fill(void *opaque, const Memory &m) {
    auto *mapping = static_cast<modbus_mapping_t *>(opaque);
    // `q` and `i` have the same fixed size, so one index serves both.
    for (std::size_t bit = 0; bit < m.q.size(); ++bit) {
        mapping->tab_bits[bit] = m.q[bit];
        mapping->tab_input_bits[bit] = m.i[bit];
    }
    // Register k is the word at VB start + 2k, its lower byte number the high byte.
    for (int k = 0; k < m.holdingRegisters; ++k) {
        // With `start` 100, register 2 is VB104 and VB105: 0x42 and 0xC8 give 0x42C8. Bytes past
        // the end of `v` read as 0.
        const std::size_t byte = m.start + 2 * static_cast<std::size_t>(k);
        const unsigned high = byte < m.v.size() ? m.v[byte] : 0;
        const unsigned low = byte + 1 < m.v.size() ? m.v[byte + 1] : 0;
        mapping->tab_registers[k] = static_cast<std::uint16_t>(high << 8U | low);
    }
    for (std::size_t word = 0; word < m.aiw.size(); ++word) {
        mapping->tab_input_registers[word] = m.aiw[word];
    }
}

void PlcTestServer::serve(void *opaque, int socket) {
    auto *context = static_cast<modbus_t *>(opaque);
    modbus_set_socket(context, socket);
    // Short enough that an idle connection still notices `m_stop` and the deadline.
    modbus_set_indication_timeout(context, 0, 200000);
    const auto &m = m_memory;
    // Four pairs of first address and count. The mapping is made anew for each connection, so what
    // a master wrote is gone at the next one. It is never resized: a later memory must not have
    // more holding registers than `m_memory`.
    modbus_mapping_t *mapping = modbus_mapping_new_start_address(
        0, static_cast<unsigned>(m.q.size()), 0, static_cast<unsigned>(m.i.size()), 0,
        static_cast<unsigned>(m.holdingRegisters), 0, static_cast<unsigned>(m.aiw.size()));
    fill(mapping, m);
    // Starting from 0 makes a new connection pick up the last `setMemory` again, over the initial
    // values just filled in.
    int changesSeen = 0;

    const int header = modbus_get_header_length(context);
    const auto until = std::chrono::steady_clock::now() + m_longestSession;
    std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (int served = 0; served < m_mostRequests && !m_stop && std::chrono::steady_clock::now() < until;) {
        if (m_awayAfter == 0 && m_refusals > 0) {
            break;
        }
        // Stored before each wait, so work on a request shows up only once its reply is done and
        // the loop comes round.
        m_cpuNanoseconds.store(threadCpuNanoseconds());
        const int length = modbus_receive(context, query);
        if (length == -1 && errno == ETIMEDOUT) {
            continue; // nothing yet: look at m_stop and the clock again
        }
        if (length <= 0) {
            break; // the master closed the connection
        }
        ++served;
        if (m_awayAfter > 0) {
            --m_awayAfter;
        }
        {
            // The scope ends before `changeSince`, which locks the same non-recursive mutex.
            const std::lock_guard lock(m_mutex);
            if (!m_firstRequest) {
                m_firstRequest = std::chrono::steady_clock::now();
            }
        }
        // Looked up after the request arrives, so values set while waiting already go into this
        // reply.
        if (const auto changed = changeSince(changesSeen)) {
            fill(mapping, *changed);
        }
        const int code = query[header];
        // Slot 0 gathers the other codes: a write with code 16 counts there. Counting comes before
        // any reply, so unanswered requests count too.
        m_requests[code >= 1 && code <= 4 ? static_cast<std::size_t>(code) : 0] += 1;
        if (m_behaviour == Behaviour::Silent) {
            continue;
        }
        if (m_behaviour == Behaviour::StrayBytes && !m_noiseSent) {
            m_noiseSent = true;
            const std::uint8_t noise[] = {0xDE, 0xAD, 0xBE, 0xEF};
            sendBytes(socket, noise, sizeof noise);
        }
        if (sendCrafted(socket, query, header, mapping)) {
            continue;
        }
        if (m_behaviour == Behaviour::CloseMidReply || m_behaviour == Behaviour::WrongLength) {
            // The start of a well-formed reply, then the end of the session,
            // or a reply one byte longer than its byte count says.
            std::uint8_t reply[16] = {query[0], query[1], 0,    0,    0,    7,    query[6],
                                      query[7], 4,        0x12, 0x34, 0x56, 0x78, 0x9A};
            if (sendCrafted(socket, query, header, mapping)) {
                continue;
            }
            if (m_behaviour == Behaviour::CloseMidReply) {
                // Nine covers unit, function, byte count and six data bytes, but only the nine
                // bytes up to the byte count are sent before the session ends.
                reply[5] = 9; // MBAP length
                reply[8] = 6; // byte count: the three registers asked for
                sendBytes(socket, reply, 9);
                break;
            }
            // Eight covers unit, function, byte count and five data bytes; with the six bytes
            // before them that makes the 14 sent. Five is odd, so it fits no whole number of
            // registers.
            reply[5] = 8; // MBAP length
            reply[8] = 5; // byte count: the request asked for fewer
            sendBytes(socket, reply, 14);
            continue;
        }
        switch (m_behaviour) {
        case Behaviour::Exception00: // codes no Modbus device should send
            modbus_reply_exception(context, query, 0);
            break;
        case Behaviour::Exception09:
            modbus_reply_exception(context, query, 9);
            break;
        case Behaviour::Exception01:
            modbus_reply_exception(context, query, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
            break;
        case Behaviour::Exception03:
            modbus_reply_exception(context, query, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
            break;
        case Behaviour::Exception04:
            modbus_reply_exception(context, query, MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE);
            break;
        default:
            // Crafted behaviours come here too when `sendCrafted` declines, as for a write or a
            // range beyond the mapping, which libmodbus answers with an exception.
            modbus_reply(context, query, length, mapping);
            break;
        }
    }
    modbus_mapping_free(mapping);
}

bool PlcTestServer::sendCrafted(int socket, const std::uint8_t *query, int header, const void *opaque) {
    const auto &mapping = *static_cast<const modbus_mapping_t *>(opaque);
    const int function = query[header];
    const int offset = query[header + 1] << 8 | query[header + 2];
    const int count = query[header + 3] << 8 | query[header + 4];
    const int size = function == 1   ? mapping.nb_bits
                     : function == 2 ? mapping.nb_input_bits
                     : function == 3 ? mapping.nb_registers
                                     : mapping.nb_input_registers;
    // Depends on the order of the enum: `PaddedReplies` and everything after it is crafted here.
    // With 1000 registers, offset 990 and count 20 make 1010, which is left to libmodbus.
    if (m_behaviour < Behaviour::PaddedReplies || function < 1 || function > 4 || offset + count > size) {
        return false;
    }
    std::vector<std::uint8_t> data = replyData(mapping, function, offset, count);
    if (m_behaviour == Behaviour::ShortReply) {
        // Two bytes are one register: three registers shrink from 6 bytes to 4. The byte count
        // below is taken afterwards, so the frame still agrees with itself.
        data.resize(data.size() - 2);
    }
    // Indexed by function code, swapping 1 with 2 and 3 with 4, so the wrong code is still a read.
    // Entry 0 is never reached.
    static constexpr std::uint8_t kOtherFunction[] = {0, 2, 1, 4, 3};
    std::vector<std::uint8_t> pdu = {
        static_cast<std::uint8_t>(m_behaviour == Behaviour::WrongFunction ? kOtherFunction[function]
                                                                          : function),
        static_cast<std::uint8_t>(data.size() + (m_behaviour == Behaviour::ByteCountTooLarge ? 2 : 0))};
    pdu.insert(pdu.end(), data.begin(), data.end());
    // The unit is the byte just before the function code in both framings: index 6 in TCP, 0 in
    // RTU.
    const auto unit =
        static_cast<std::uint8_t>(query[header - 1] + (m_behaviour == Behaviour::WrongUnit ? 1 : 0));

    std::vector<std::uint8_t> reply;
    if (header == kTcpHeader) {
        // Added to the whole number so that it carries: 0x00FF becomes 0x0100.
        const int transaction =
            (query[0] << 8 | query[1]) + (m_behaviour == Behaviour::WrongTransaction ? 1 : 0);
        // The field counts the unit and the PDU: three registers make a PDU of 8 bytes and a
        // length of 9, or 8 when short.
        const auto length = pdu.size() + (m_behaviour == Behaviour::LengthFieldShort ? 0 : 1);
        reply = {static_cast<std::uint8_t>(transaction >> 8),
                 static_cast<std::uint8_t>(transaction & 0xFF),
                 0,
                 m_behaviour == Behaviour::ProtocolId1 ? std::uint8_t{1} : std::uint8_t{0},
                 static_cast<std::uint8_t>(length >> 8U),
                 static_cast<std::uint8_t>(length & 0xFFU),
                 unit};
        reply.insert(reply.end(), pdu.begin(), pdu.end());
    } else {
        reply.push_back(unit);
        reply.insert(reply.end(), pdu.begin(), pdu.end());
        // Covers the unit and the PDU, so it must be taken before its own two bytes are added, low
        // byte first.
        const std::uint16_t crc = modbusCrc(reply);
        reply.push_back(static_cast<std::uint8_t>(crc & 0xFFU));
        reply.push_back(static_cast<std::uint8_t>(crc >> 8U));
    }
    if (m_behaviour == Behaviour::PaddedReplies) {
        // In the same write, so that the padding is there before the next request.
        reply.insert(reply.end(), {0x00, 0x00});
    }
    if (m_behaviour != Behaviour::Drip) {
        sendBytes(socket, reply.data(), reply.size());
        return true;
    }
    // A TCP reply with three registers is 15 bytes and takes 6 s; checking `m_stop` at each byte
    // keeps the destructor from waiting that long.
    for (std::size_t sent = 0; sent < reply.size() && !m_stop; ++sent) {
        sendBytes(socket, &reply[sent], 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    return true;
}

std::optional<std::chrono::steady_clock::time_point> PlcTestServer::firstRequestAt() const {
    const std::lock_guard lock(m_mutex);
    return m_firstRequest;
}
