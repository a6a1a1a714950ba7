// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/link_settings.h"
#include "plc_sim/sim_slave.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// Serves a SimSlave over Modbus TCP or RTU with libmodbus's server side, on
// a thread of its own, checking each request against the PLC's rules.
//
// The unit: a request to another unit than the setup's gets no answer, on
// a serial line as over TCP; unit 0 in the setup answers every one. Over
// TCP unit 0xFF is answered too: the Modbus TCP guide gives it to a server
// addressed by its IP, and masters (libmodbus among them) send it. On a
// serial line unit 0 is the broadcast: a write is carried out and nothing
// answered. MB_SERVER has no broadcast over TCP, so there 0 is a unit as
// any other. A TCP frame whose MBAP header lies (a protocol id other than
// 0, a length field shorter than the frame's fields) closes its
// connection: the stream has lost its frame boundary. A dropped request
// (dropEvery) is neither answered nor carried out, as one lost on the line.
namespace tarnovel::sim {

struct ServeOptions {
    std::chrono::milliseconds delay{0}; // before each reply
    int dropEvery = 0;                  // leave every Nth request unanswered; 0 answers all
    int maxConnections = 16;            // TCP clients at once; past that new ones are closed
    std::chrono::seconds idleLimit{60}; // a TCP client silent this long is closed
    bool logRequests = false;           // keep every request for takeRequests
};

// Why serving could not start. Each face words these itself.
enum class ServeFailure {
    AddressInUse,     // the port is taken
    PortNeedsRights,  // a port below 1024 as a normal user
    BadHost,          // a host that names no address of this machine
    CannotListen,     // any other failure to listen; errno says more
    CannotOpenDevice, // the serial device or pseudo-terminal does not open
};

struct ServeError {
    ServeFailure failure;
    int error = 0; // errno, or the system's error code
};

// What happened on the connections since the last call.
enum class ConnectionEventKind {
    Connected,
    Closed,
    RefusedPastLimit, // closed at once: maxConnections were connected
    ClosedIdle,       // silent past idleLimit
    OtherUnit,        // asked for another unit id, left unanswered; once a connection and unit
};
struct ConnectionEvent {
    std::chrono::system_clock::time_point time;
    ConnectionEventKind kind;
    std::string client;
    int unit = 0; // OtherUnit: the unit id asked for
};

struct ServerStats {
    std::string listening;      // "127.0.0.1:1502", "[::1]:1502", or the device
    int clients = 0;            // connected now
    std::uint64_t requests = 0; // served since start, answered, refused or dropped
};

class SimServer {
  public:
    SimServer(SimSlave &slave, ServeOptions options);
    // Stops serving and joins its thread within 0.5 s.
    ~SimServer();
    SimServer(const SimServer &) = delete;
    SimServer &operator=(const SimServer &) = delete;

    // Listens and starts serving; gives the address listened on, with the
    // port the system chose when `target.port` is "0".
    std::variant<std::string, ServeError> startTcp(const plc::TcpTarget &target);
    // Serves one serial line; `device` may be a pseudo-terminal's slave side.
    std::variant<std::string, ServeError> startRtu(const plc::RtuTarget &target);
    // Stops at the serving thread's next look, at most 0.5 s on.
    void stop();

    ServerStats stats() const;
    std::vector<ConnectionEvent> takeConnectionEvents();

  private:
    struct Running;
    std::unique_ptr<Running> m_running;
};

// A request as the slave library takes it, for the fuzzer and the tests:
// the PDU (function code first) from `client`, answered into `reply` (a
// PDU: the function code, or 0x80 | it with the exception code; empty
// for a function code from 0x80 on, which is no request). Writes change
// the memory as a served request would.
std::vector<std::uint8_t> answerPdu(SimSlave &slave, const std::vector<std::uint8_t> &pdu,
                                    const std::string &client);

} // namespace tarnovel::sim
