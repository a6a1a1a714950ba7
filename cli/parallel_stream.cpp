// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/parallel_stream.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnovel::cli {
namespace {

struct Slot {
    LineChunk chunk;
    ConvertedChunk converted;
    bool done = false;
};

} // namespace

void convertInOrder(const std::function<bool(LineChunk &)> &fill,
                    const std::function<void(const LineChunk &, ConvertedChunk &)> &convert,
                    const std::function<void(const ConvertedChunk &)> &write, unsigned workers) {
    // Run s lives in slot s % slots; its slot is refilled once it is written.
    const std::size_t slots = workers + 2;
    std::vector<std::unique_ptr<Slot>> ring;
    for (std::size_t i = 0; i < slots; ++i) {
        ring.push_back(std::make_unique<Slot>());
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t filled = 0; // runs handed over
    std::size_t taken = 0;  // runs a worker has begun
    bool closing = false;

    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return taken < filled || closing; });
                if (taken == filled) {
                    return; // closing, and nothing left to do
                }
                Slot &slot = *ring[taken++ % slots];
                lock.unlock();
                convert(slot.chunk, slot.converted);
                lock.lock();
                slot.done = true;
                changed.notify_all();
            }
        });
    }

    const auto writeRun = [&](std::size_t run) {
        Slot &slot = *ring[run % slots];
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slot.done; });
        }
        slot.converted.output.flush();
        write(slot.converted);
        slot.converted.bytes.clear();
        slot.converted.tally = FailureTally();
        slot.chunk.text.clear();
        slot.chunk.lines.clear();
        slot.done = false;
    };

    std::size_t run = 0;
    for (;; ++run) {
        if (run >= slots) {
            writeRun(run - slots);
        }
        if (!fill(ring[run % slots]->chunk)) {
            break;
        }
        std::lock_guard lock(mutex);
        ++filled;
        changed.notify_all();
    }
    for (std::size_t left = run >= slots ? run - slots + 1 : 0; left < run; ++left) {
        writeRun(left);
    }
    {
        std::lock_guard lock(mutex);
        closing = true;
        changed.notify_all();
    }
    for (auto &thread : threads) {
        thread.join();
    }
}

} // namespace tarnovel::cli
