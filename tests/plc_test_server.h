// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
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
        StrayBytes,    // four bytes of noise before its first reply, as a line that picked up noise
        PaddedReplies, // right replies, each followed by two bytes of padding, as some gateways send
        // Replies that are wrong in one respect each:
        Drip,             // a right reply, one byte every 400 ms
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

        // A VW or a VD at VB `byte`, high byte first, as the PLC holds them.
        void putWord(std::size_t byte, std::uint16_t word) {
            v[byte] = static_cast<std::uint8_t>(word >> 8);
            v[byte + 1] = static_cast<std::uint8_t>(word & 0xFF);
        }
        void putDouble(std::size_t byte, std::uint32_t bits) {
            putWord(byte, static_cast<std::uint16_t>(bits >> 16));
            putWord(byte + 2, static_cast<std::uint16_t>(bits & 0xFFFF));
        }
    };

    PlcTestServer(Memory memory, Behaviour behaviour);
    ~PlcTestServer();
    PlcTestServer(const PlcTestServer &) = delete;
    PlcTestServer &operator=(const PlcTestServer &) = delete;

    // Listens on 127.0.0.1; gives "127.0.0.1:PORT".
    std::string startTcp();
    // Listens on ::1; gives "[::1]:PORT", or nothing without IPv6.
    std::string startTcp6();
    // Opens a pseudo-terminal pair; gives the device the master opens.
    std::string startRtu();

    // After `served` requests the slave goes away: it drops the connection
    // and closes the next `refused` new ones at once, as a PLC being
    // restarted behind its port; then it serves again. Set before starting.
    void goAwayAfter(int served, int refused) {
        m_awayAfter = served;
        m_refusals = refused;
    }

    // How long it serves and how many requests a connection, for a master
    // slower than a test's own: a program started under Wine. Set before starting.
    void serveLonger(std::chrono::seconds session, int requests) {
        m_longestSession = session;
        m_mostRequests = requests;
    }

    // New values, in the layout the server started with, answered from the
    // next request on: a PLC whose process moves.
    void setMemory(const Memory &memory);

    // Requests received, by function code 1 to 4, and all others.
    int requests(int functionCode) const { return m_requests[static_cast<std::size_t>(functionCode)].load(); }
    int otherRequests() const { return m_requests[0].load(); }
    // The CPU time spent serving so far, for a benchmark that measures its
    // master's time in the same process.
    double cpuSeconds() const { return double(m_cpuNanoseconds.load()) / 1e9; }
    // When the first request came, for a bound from there rather than from
    // a program's start; none before.
    std::optional<std::chrono::steady_clock::time_point> firstRequestAt() const;

  private:
    // Listens on `address`, which gives its port back; -1 when it cannot.
    int listenOn(sockaddr *address, socklen_t size);
    void serveTcp(int listener);
    void serveRtu(int master);
    void serve(void *context, int socket);
    static void fill(void *mapping, const Memory &memory);
    // The memory set last, when set since `seen` changes, which it updates.
    std::optional<Memory> changeSince(int &seen);
    // Sends the right reply to `query`, spoilt as m_behaviour says; false
    // when the behaviour leaves the reply to libmodbus.
    bool sendCrafted(int socket, const std::uint8_t *query, int header, const void *mapping);

    Memory m_memory;
    Behaviour m_behaviour;
    std::array<std::atomic<int>, 5> m_requests{};
    std::atomic<long long> m_cpuNanoseconds{0};
    std::atomic<bool> m_stop{false};
    std::chrono::seconds m_longestSession{10};
    int m_mostRequests = 200; // a connection
    int m_awayAfter = -1;     // by the serving thread only, once started
    int m_refusals = 0;
    mutable std::mutex m_mutex;
    std::optional<std::chrono::steady_clock::time_point> m_firstRequest; // under m_mutex
    std::optional<Memory> m_change;                                      // under m_mutex
    int m_changes = 0;                                                   // under m_mutex
    std::thread m_thread;
    int m_slave = -1;         // the pty's slave side, kept open while serving
    bool m_noiseSent = false; // by the serving thread only
};
