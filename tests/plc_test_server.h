// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// A Modbus slave laid out like the PLC's slave library, on libmodbus's own
// server API: holding registers are V memory from start address VB `start`
// (big-endian words), coils are Q0.0 to Q31.7, discrete inputs I0.0 to
// I31.7, input registers AIW0 to AIW110. It serves one master, over TCP on
// 127.0.0.1 at an ephemeral port or over a pseudo-terminal, and stops by
// itself: every wait is bounded in time and every loop in count.
class PlcTestServer {
  public:
    // How the server answers: as the PLC does, or in one of the ways a link fails.
    enum class Behaviour {
        Plc,
        Silent,
        CloseMidReply,
        WrongLength,
        Exception00,
        Exception01,
        Exception03,
        Exception04,
        Exception09,
        StrayBytes, // four bytes of noise before its first reply, as a line that picked up noise
        // Replies that are wrong in one respect each:
        Drip,             // a right reply, one byte every 150 ms
        WrongUnit,        // from unit 2
        WrongTransaction, // with the next transaction id
        WrongFunction,    // 04 for 03, and the other way round
        ProtocolId1,      // TCP's protocol id 1
        LengthFieldShort, // TCP's length field one less than the reply
        ByteCountTooLarge,
        ShortReply // well formed, with one register less than asked for
    };

    struct Memory {
        std::uint32_t start = 0;
        std::vector<std::uint8_t> v = std::vector<std::uint8_t>(2048); // VB0 onwards
        std::array<std::uint8_t, 256> q{};
        std::array<std::uint8_t, 256> i{};
        std::array<std::uint16_t, 56> aiw{};
        int holdingRegisters = 1000; // MaxHold
    };

    PlcTestServer(Memory memory, Behaviour behaviour);
    ~PlcTestServer();
    PlcTestServer(const PlcTestServer &) = delete;
    PlcTestServer &operator=(const PlcTestServer &) = delete;

    // Listens on 127.0.0.1; gives "127.0.0.1:PORT".
    std::string startTcp();
    // Opens a pseudo-terminal pair; gives the device the master opens.
    std::string startRtu();

    // A slave that is away drops its connection and closes each new one at
    // once, as a PLC being restarted behind its port; then it comes back.
    void setAway(bool away) { m_away = away; }

    // Requests received, by function code 1 to 4, and all others.
    int requests(int functionCode) const { return m_requests[static_cast<std::size_t>(functionCode)].load(); }
    int otherRequests() const { return m_requests[0].load(); }

  private:
    void serveTcp(int listener);
    void serveRtu(int master);
    void serve(void *context, int socket);
    // Sends the right reply to `query`, spoilt as m_behaviour says; false
    // when the behaviour leaves the reply to libmodbus.
    bool sendCrafted(int socket, const std::uint8_t *query, int header, const void *mapping);

    Memory m_memory;
    Behaviour m_behaviour;
    std::array<std::atomic<int>, 5> m_requests{};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_away{false};
    std::thread m_thread;
    int m_slave = -1;         // the pty's slave side, kept open while serving
    bool m_noiseSent = false; // by the serving thread only
};
