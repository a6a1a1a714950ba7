// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// tarnovel-cli serve against a pymodbus server holding the same memory, on
// loopback, read and written by the same clients: 4 connections sending the
// same mix of requests, first each waiting for its reply (libmodbus), then
// with 16 requests in flight (raw frames), where the clients are no longer
// the bound and the goal is read. Gives the requests served a second of
// each and their ratio, the reply latency's p50 and p99 under that load,
// and the simulator's resident memory at start and after the run. --soak SECONDS runs the 4 clients against
// the simulator alone that long, its memory sampled as it goes.
#include <modbus.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 4;
constexpr int kDepth = 16; // requests in flight on a connection, in the pipelined run

// A program in the background, its standard error in a file.
struct Child {
    pid_t pid = -1;
    std::string errPath;
};

Child start(const std::vector<std::string> &args, const std::string &errPath) {
    unlink(errPath.c_str()); // an earlier run's words are not this one's
    Child child{fork(), errPath};
    if (child.pid == 0) {
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        std::vector<char *> argv;
        for (const auto &arg : args) {
            argv.push_back(const_cast<char *>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

void stop(const Child &child) {
    kill(child.pid, SIGINT);
    for (int i = 0; i < 500 && waitpid(child.pid, nullptr, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
}

std::string readFile(const std::string &path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The port serve says it listens on, within 10 s.
int servePort(const Child &child) {
    const std::string marker = "listening on 127.0.0.1:";
    for (int i = 0; i < 1000; ++i) {
        const std::string said = readFile(child.errPath);
        // Whole once its line has ended: the digits may come in pieces.
        if (const auto at = said.find(marker);
            at != std::string::npos && said.find('\n', at) != std::string::npos) {
            return std::atoi(said.c_str() + at + marker.size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// A port free on 127.0.0.1 now, for pymodbus, which cannot tell the one it chose.
int freePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

modbus_t *connectTo(int port) {
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 2, 0);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    return ctx;
}

// Waits up to 10 s for a server to take connections.
bool ready(int port) {
    for (int i = 0; i < 1000; ++i) {
        if (modbus_t *ctx = connectTo(port)) {
            modbus_close(ctx);
            modbus_free(ctx);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

long rssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

struct Load {
    std::uint64_t requests = 0;
    std::uint64_t failed = 0; // errors, or replies other than the memory holds
    double seconds = 0;
    std::vector<double> latenciesUs; // each reply's, every client's
};

// One request of the mix an HMI sends: holding registers, coils, input
// registers, and a write; checked against the values both servers hold.
bool request(modbus_t *ctx, std::uint64_t n) {
    std::uint16_t registers[16];
    std::uint8_t bits[16];
    switch (n % 4) {
    case 0:
        return modbus_read_registers(ctx, 100, 10, registers) == 10 && registers[2] == 0x4148;
    case 1:
        return modbus_read_bits(ctx, 0, 16, bits) == 16 && bits[1] == 1;
    case 2:
        return modbus_read_input_registers(ctx, 0, 4, registers) == 4 && registers[2] == 300;
    default:
        return modbus_write_register(ctx, 200 + static_cast<int>(n % 50), static_cast<int>(n & 0xFFFF)) == 1;
    }
}

// kClients connections for `seconds`, each sending its next request once the last reply came.
Load load(int port, double seconds, bool keepLatencies) {
    std::vector<Load> each(kClients);
    std::vector<std::thread> threads;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    const auto began = Clock::now();
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            modbus_t *ctx = connectTo(port);
            Load &mine = each[c];
            if (ctx == nullptr) {
                ++mine.failed;
                return;
            }
            if (keepLatencies) {
                mine.latenciesUs.reserve(1 << 20);
            }
            for (std::uint64_t n = static_cast<std::uint64_t>(c);; ++n) {
                const auto sent = Clock::now();
                if (sent >= until) {
                    break;
                }
                const bool ok = request(ctx, n);
                const auto replied = Clock::now();
                ++mine.requests;
                mine.failed += ok ? 0 : 1;
                if (keepLatencies) {
                    mine.latenciesUs.push_back(
                        std::chrono::duration<double, std::micro>(replied - sent).count());
                }
            }
            modbus_close(ctx);
            modbus_free(ctx);
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    Load all;
    all.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    for (auto &one : each) {
        all.requests += one.requests;
        all.failed += one.failed;
        all.latenciesUs.insert(all.latenciesUs.end(), one.latenciesUs.begin(), one.latenciesUs.end());
    }
    return all;
}

// Reads exactly `size` bytes; false when the connection ends or stalls.
bool readAll(int socket, std::uint8_t *into, std::size_t size) {
    while (size > 0) {
        const ssize_t got = recv(socket, into, size, 0);
        if (got <= 0) {
            return false;
        }
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The same mix with `depth` requests in flight on each connection, as
// Modbus TCP allows by its transaction ids: what the server can answer
// when no client waits between requests. Raw frames: libmodbus waits for
// each reply.
Load pipelined(int port, double seconds, int depth) {
    std::vector<Load> each(kClients);
    std::vector<std::thread> threads;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    const auto began = Clock::now();
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            Load &mine = each[static_cast<std::size_t>(c)];
            const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            timeval wait{2, 0};
            setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            if (connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ++mine.failed;
                close(socket);
                return;
            }
            std::vector<std::uint8_t> burst;
            std::vector<std::uint8_t> replies;
            std::uint16_t transaction = 0;
            for (std::uint64_t n = 0; Clock::now() < until;) {
                burst.clear();
                for (int i = 0; i < depth; ++i, ++n, ++transaction) {
                    static constexpr std::uint8_t kFunction[] = {3, 1, 4, 6};
                    const std::uint8_t function = kFunction[n % 4];
                    const int first = function == 3   ? 100
                                      : function == 6 ? 200 + static_cast<int>(n % 50)
                                                      : 0;
                    const int second = function == 3   ? 10
                                       : function == 1 ? 16
                                       : function == 4 ? 4
                                                       : static_cast<int>(n & 0xFFFF);
                    const std::uint8_t frame[] = {static_cast<std::uint8_t>(transaction >> 8),
                                                  static_cast<std::uint8_t>(transaction & 0xFF),
                                                  0,
                                                  0,
                                                  0,
                                                  6,
                                                  1,
                                                  function,
                                                  static_cast<std::uint8_t>(first >> 8),
                                                  static_cast<std::uint8_t>(first & 0xFF),
                                                  static_cast<std::uint8_t>(second >> 8),
                                                  static_cast<std::uint8_t>(second & 0xFF)};
                    burst.insert(burst.end(), std::begin(frame), std::end(frame));
                }
                const auto sent = Clock::now();
                if (send(socket, burst.data(), burst.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(burst.size())) {
                    ++mine.failed;
                    break;
                }
                // The replies as they come, many to a read: the client is not what is measured.
                for (int i = 0; i < depth;) {
                    const std::size_t whole = replies.size() >= 7 ? 6U + (replies[4] << 8 | replies[5]) : 0;
                    if (whole != 0 && replies.size() >= whole) {
                        ++mine.requests;
                        mine.failed += (replies[7] & 0x80) != 0 ? 1 : 0;
                        // From its burst's send: the wait behind the requests before it counts.
                        mine.latenciesUs.push_back(
                            std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
                        replies.erase(replies.begin(), replies.begin() + static_cast<std::ptrdiff_t>(whole));
                        ++i;
                        continue;
                    }
                    std::uint8_t chunk[4096];
                    const ssize_t got = recv(socket, chunk, sizeof chunk, 0);
                    if (got <= 0) {
                        ++mine.failed;
                        close(socket);
                        return;
                    }
                    replies.insert(replies.end(), chunk, chunk + got);
                }
            }
            close(socket);
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    Load all;
    all.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    for (const auto &one : each) {
        all.requests += one.requests;
        all.failed += one.failed;
        all.latenciesUs.insert(all.latenciesUs.end(), one.latenciesUs.begin(), one.latenciesUs.end());
    }
    return all;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

std::vector<std::string> serveArgs() {
    return {TARNOVEL_CLI,      "serve", "--tcp",    "127.0.0.1:0", "--set",  "VW100=-5", "--set",
            "VD204=12.5:REAL", "--set", "AIW4=300", "--set",       "Q0.1=1", "--set",    "I0.2=1"};
}

// tarnovel-cli serve started and taking connections, with its port; 0 after
// saying why it did not start.
int startServe(Child &sim, const std::string &errPath) {
    sim = start(serveArgs(), errPath);
    const int port = servePort(sim);
    if (port == 0 || !ready(port)) {
        std::fprintf(stderr, "sim_bench: tarnovel-cli serve did not start: %s\n",
                     readFile(sim.errPath).c_str());
        stop(sim);
        return 0;
    }
    return port;
}

int soak(double seconds) {
    Child sim;
    const int port = startServe(sim, "/tmp/sim_bench_soak.err");
    if (port == 0) {
        return 1;
    }
    const long startRss = rssKb(sim.pid);
    std::printf("soak: %d clients for %.0f s; RSS at start %ld kB\n", kClients, seconds, startRss);
    std::atomic<bool> done{false};
    std::uint64_t requests = 0;
    std::uint64_t failed = 0;
    std::thread clients([&] {
        for (double left = seconds; left > 0; left -= 10) {
            const Load part = load(port, std::min(10.0, left), false);
            requests += part.requests;
            failed += part.failed;
        }
        done = true;
    });
    long peak = startRss;
    const auto began = Clock::now();
    while (!done) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto elapsed = std::chrono::duration<double>(Clock::now() - began).count();
        const long rss = rssKb(sim.pid);
        peak = std::max(peak, rss);
        if (static_cast<long>(elapsed) % 30 == 0) {
            std::printf("  %5.0f s  RSS %ld kB\n", elapsed, rss);
            std::fflush(stdout);
        }
    }
    clients.join();
    const long endRss = rssKb(sim.pid);
    std::printf("soak: %llu requests (%llu failed); RSS %ld kB at start, %ld kB at the end, %ld kB at most\n",
                static_cast<unsigned long long>(requests), static_cast<unsigned long long>(failed), startRss,
                endRss, peak);
    stop(sim);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc == 3 && std::strcmp(argv[1], "--soak") == 0) {
        return soak(std::atof(argv[2]));
    }
    const double seconds = argc == 2 ? std::atof(argv[1]) : 3;

    Child sim;
    const int simPort = startServe(sim, "/tmp/sim_bench_serve.err");
    if (simPort == 0) {
        return 1;
    }
    const long startRss = rssKb(sim.pid);
    load(simPort, 0.5, false); // connections and caches warm
    const Load ours = load(simPort, seconds, true);
    const Load oursPipelined = pipelined(simPort, seconds, kDepth);
    const long afterRss = rssKb(sim.pid);
    stop(sim);

    const int pyPort = freePort();
    const Child python = start({TARNOVEL_BENCH_PYTHON, SIM_PYMODBUS_SERVER, std::to_string(pyPort)},
                               "/tmp/sim_bench_pymodbus.err");
    if (!ready(pyPort)) {
        std::fprintf(stderr, "sim_bench: the pymodbus server did not start: %s\n",
                     readFile(python.errPath).c_str());
        stop(python);
        return 1;
    }
    load(pyPort, 0.5, false);
    const Load theirs = load(pyPort, seconds, true);
    const Load theirsPipelined = pipelined(pyPort, seconds, kDepth);
    stop(python);

    const double oursRate = static_cast<double>(ours.requests) / ours.seconds;
    const double theirsRate = static_cast<double>(theirs.requests) / theirs.seconds;
    std::printf("%d clients on loopback, %.0f s each, the same mix of FC 03, 01, 04 and 06:\n", kClients,
                seconds);
    std::printf("  tarnovel-cli serve  %9.0f requests/s  p50 %6.0f us  p99 %6.0f us  (%llu failed)\n",
                oursRate, percentile(ours.latenciesUs, 0.5), percentile(ours.latenciesUs, 0.99),
                static_cast<unsigned long long>(ours.failed));
    std::printf("  pymodbus server     %9.0f requests/s  p50 %6.0f us  p99 %6.0f us  (%llu failed)\n",
                theirsRate, percentile(theirs.latenciesUs, 0.5), percentile(theirs.latenciesUs, 0.99),
                static_cast<unsigned long long>(theirs.failed));
    std::printf("  ratio %.1fx: each client waits for its reply, so the round trip bounds both\n",
                oursRate / theirsRate);
    const double oursPipelinedRate = static_cast<double>(oursPipelined.requests) / oursPipelined.seconds;
    const double theirsPipelinedRate =
        static_cast<double>(theirsPipelined.requests) / theirsPipelined.seconds;
    std::printf("With %d requests in flight on each connection (raw frames, no wait between requests),\n"
                "so that the clients are not what is measured:\n",
                kDepth);
    std::printf("  tarnovel-cli serve  %9.0f requests/s  p50 %6.0f us  p99 %6.0f us  (%llu failed)\n",
                oursPipelinedRate, percentile(oursPipelined.latenciesUs, 0.5),
                percentile(oursPipelined.latenciesUs, 0.99),
                static_cast<unsigned long long>(oursPipelined.failed));
    std::printf("  pymodbus server     %9.0f requests/s  p50 %6.0f us  p99 %6.0f us  (%llu failed)\n",
                theirsPipelinedRate, percentile(theirsPipelined.latenciesUs, 0.5),
                percentile(theirsPipelined.latenciesUs, 0.99),
                static_cast<unsigned long long>(theirsPipelined.failed));
    std::printf("  ratio %.1fx (goal 10x); simulator p99 %.3f ms under this load (goal 1 ms)\n",
                oursPipelinedRate / theirsPipelinedRate, percentile(oursPipelined.latenciesUs, 0.99) / 1000);
    std::printf("  simulator RSS %ld kB at start, %ld kB after %llu requests\n", startRss, afterRss,
                static_cast<unsigned long long>(ours.requests + oursPipelined.requests));
    return ours.failed == 0 && theirs.failed == 0 && oursPipelined.failed == 0 && theirsPipelined.failed == 0
               ? 0
               : 1;
}
