// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The test slave on its own, for a master started from a script: the
// Microsoft Windows build's window under Wine. It prints "127.0.0.1:PORT",
// serves until its standard input closes or ten minutes pass, then prints
// the requests it was sent: "01 N 02 N 03 N 04 N other N".
#include "tests/plc_test_server.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

// Ends when standard input closes, or after `longest`.
void waitForEnd(std::chrono::seconds longest) {
    const auto until = std::chrono::steady_clock::now() + longest;
    char buffer[64];
    while (std::chrono::steady_clock::now() < until) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 200) > 0 && read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            return;
        }
    }
}

} // namespace

int main() {
    // What the scripts check: a REAL, a negative DINT, a word, a set coil.
    PlcTestServer::Memory memory;
    memory.putDouble(100, 0x42C80000); // VD100 100.0
    memory.putDouble(104, 0xFFFFFF9C); // VD104 -100
    memory.putWord(0, 4660);
    memory.q[13] = 1; // Q1.5
    const auto longest = std::chrono::minutes(10);
    PlcTestServer server(memory, PlcTestServer::Behaviour::Plc);
    server.serveLonger(longest, 1000000);
    const std::string address = server.startTcp();
    if (address.empty()) {
        std::fprintf(stderr, "no port on 127.0.0.1\n");
        return 1;
    }
    std::printf("%s\n", address.c_str());
    std::fflush(stdout);
    waitForEnd(longest);
    std::printf("01 %d 02 %d 03 %d 04 %d other %d\n", server.requests(1), server.requests(2),
                server.requests(3), server.requests(4), server.otherRequests());
    return 0;
}
