// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/modbus_link.h"

#include <modbus.h>

#include <cerrno>
#include <memory>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#endif

namespace tarnovel::plc {
namespace {

LinkFailure failureOf(int error) {
    // libmodbus gives any other exception code as its base plus the code.
    if (error >= MODBUS_ENOBASE && error < MODBUS_ENOBASE + MODBUS_EXCEPTION_MAX && error != EMBXILFUN &&
        error != EMBXILADD && error != EMBXILVAL && error != EMBXSFAIL) {
        return {LinkError::OtherException, error, error - MODBUS_ENOBASE};
    }
    switch (error) {
    case ECONNREFUSED:
        return {LinkError::ConnectionRefused, error};
    case EHOSTUNREACH:
    case ENETUNREACH:
#ifdef EHOSTDOWN // not in Microsoft Windows' C runtime
    case EHOSTDOWN:
#endif
    case EADDRNOTAVAIL:
        return {LinkError::HostUnreachable, error};
    case ETIMEDOUT:
    case EINPROGRESS:
        return {LinkError::Timeout, error};
    case ECONNRESET:
    case EPIPE:
        return {LinkError::ConnectionClosed, error};
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return {LinkError::DeviceMissing, error};
    case EBUSY:
    case EACCES:
    case EPERM:
        return {LinkError::DeviceBusy, error};
    case EMBXILFUN:
        return {LinkError::IllegalFunction, error};
    case EMBXILADD:
        return {LinkError::IllegalAddress, error};
    case EMBXILVAL:
        return {LinkError::IllegalValue, error};
    case EMBXSFAIL:
        return {LinkError::DeviceFailure, error};
    case EMBBADEXC:
        return {LinkError::OtherException, error, -1};
    case EMBBADDATA:
    case EMBMDATA:
    case EMBBADSLAVE:
        return {LinkError::WrongLength, error};
    case EMBBADCRC:
        return {LinkError::BadChecksum, error};
    default:
        return {LinkError::Other, error};
    }
}

// Microsoft Windows opens COM10 and above only by their device path, and
// libmodbus passes the name through as it is; the path serves COM1 too.
std::string serialDevicePath(const std::string &device) {
#ifdef _WIN32
    const bool comPort = device.size() > 3 && (device[0] | 0x20) == 'c' && (device[1] | 0x20) == 'o' &&
                         (device[2] | 0x20) == 'm' &&
                         device.find_first_not_of("0123456789", 3) == std::string::npos;
    if (comPort) {
        return "\\\\.\\" + device;
    }
#endif
    return device;
}

modbus_t *createContext(const LinkSettings &settings) {
    if (const auto *tcp = std::get_if<TcpTarget>(&settings.target)) {
        // The protocol-independent form: host names and IPv6 too.
        return modbus_new_tcp_pi(tcp->host.c_str(), tcp->port.c_str());
    }
    const auto &rtu = std::get<RtuTarget>(settings.target);
    return modbus_new_rtu(serialDevicePath(rtu.device).c_str(), rtu.baud, rtu.parity, rtu.dataBits,
                          rtu.stopBits);
}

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

} // namespace

LinkResult<std::unique_ptr<ModbusLink>> ModbusLink::open(const LinkSettings &settings) {
    const auto *tcp = std::get_if<TcpTarget>(&settings.target);
    if (tcp != nullptr && !resolves(*tcp)) {
        return LinkFailure{LinkError::NameNotResolved, 0};
    }
    modbus_t *context = createContext(settings);
    if (context == nullptr) {
        return failureOf(errno);
    }
    const auto seconds = static_cast<std::uint32_t>(settings.timeout.count() / 1000);
    const auto microseconds = static_cast<std::uint32_t>(settings.timeout.count() % 1000 * 1000);
    // The connect of TCP waits for the response timeout too.
    modbus_set_response_timeout(context, seconds, microseconds);
    modbus_set_byte_timeout(context, seconds, microseconds);
    modbus_set_slave(context, settings.unit);
    if (modbus_connect(context) == -1) {
        int error = errno;
#ifdef _WIN32
        if (const auto *tcp = std::get_if<TcpTarget>(&settings.target); tcp != nullptr && error == 0) {
            error = windowsConnectError(*tcp, settings.timeout);
        }
#endif
        modbus_free(context);
        return failureOf(error);
    }
    return std::unique_ptr<ModbusLink>(new ModbusLink(context, tcp != nullptr));
}

void ModbusLink::recover(const LinkFailure &failure) {
    if (failure.error != LinkError::WrongLength && failure.error != LinkError::BadChecksum) {
        return;
    }
    if (m_tcp) {
        // The rest of the stream cannot be trusted: a new connection, once.
        modbus_close(m_context);
        modbus_connect(m_context);
    } else {
        modbus_flush(m_context);
    }
}

ModbusLink::~ModbusLink() {
    modbus_close(m_context);
    modbus_free(m_context);
}

LinkResult<std::vector<std::uint8_t>> ModbusLink::readBits(ModbusTable table, std::uint32_t offset,
                                                           std::uint32_t count) {
    std::vector<std::uint8_t> bits(count);
    const int address = static_cast<int>(offset);
    const int wanted = static_cast<int>(count);
    const int got = table == ModbusTable::Coil
                        ? modbus_read_bits(m_context, address, wanted, bits.data())
                        : modbus_read_input_bits(m_context, address, wanted, bits.data());
    if (got != wanted) {
        const LinkFailure failure = failureOf(got == -1 ? errno : EMBBADDATA);
        recover(failure);
        return failure;
    }
    return bits;
}

LinkResult<std::vector<std::uint16_t>> ModbusLink::readRegisters(ModbusTable table, std::uint32_t offset,
                                                                 std::uint32_t count) {
    std::vector<std::uint16_t> registers(count);
    const int address = static_cast<int>(offset);
    const int wanted = static_cast<int>(count);
    const int got = table == ModbusTable::HoldingRegister
                        ? modbus_read_registers(m_context, address, wanted, registers.data())
                        : modbus_read_input_registers(m_context, address, wanted, registers.data());
    if (got != wanted) {
        const LinkFailure failure = failureOf(got == -1 ? errno : EMBBADDATA);
        recover(failure);
        return failure;
    }
    return registers;
}

} // namespace tarnovel::plc
