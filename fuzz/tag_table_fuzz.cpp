// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a CSV tag table, fed in pieces of varying size: no
// crash, and the records' own bytes and line endings put back together give
// the input again, so that no byte of a user's table can be lost.
#include "tag_table/tag_table_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the piece size, so that records cross pieces.
    const std::size_t piece = 1 + data[0] % 17;
    const std::string_view input(reinterpret_cast<const char *>(data) + 1, size - 1);

    struct Joiner : tarnovel::tag_table::TagTableReader::Sink {
        std::string joined;
        std::size_t lastLine = 0;
        void bytes(std::string_view bytes) override { joined.append(bytes); }
        void ending(std::string_view ending) override { joined.append(ending); }
        void record(const tarnovel::tag_table::TagTableReader::Record &record) override {
            if (record.line < lastLine) {
                std::fprintf(stderr, "line numbers go back\n");
                std::abort();
            }
            lastLine = record.line;
        }
    } joiner;
    tarnovel::tag_table::TagTableReader reader(joiner);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        reader.feed(input.substr(at, piece));
    }
    reader.finish();
    if (joiner.joined != input) {
        std::fprintf(stderr, "records do not give the input back\n");
        std::abort();
    }
    return 0;
}
