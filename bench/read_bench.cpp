// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The requests and line bytes three readers need for three tag lists, on
// the line model of an RS-485 link: one request per tag, as many HMIs read;
// the planner of tarnovel-cli read; and the fewest requests that cover every
// address within the slave library's limits. Deterministic: no clock and no
// network, so the figures are the same on every machine.
#include "conversion/data_type.h"
#include "plc_link/read_plan.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using tarnovel::plc::LineCost;
using tarnovel::plc::LineModel;
using tarnovel::plc::ReadRequest;

std::vector<tarnovel::ModbusLocation> locate(const std::vector<std::string> &tags) {
    std::vector<tarnovel::ModbusLocation> locations;
    for (const auto &tag : tags) {
        const auto typed = tarnovel::splitTypeSuffix(tag);
        const auto converted = tarnovel::convertTyped(typed.address, typed.type, {});
        if (const auto *conversion = std::get_if<tarnovel::AddressConversion>(&converted)) {
            locations.push_back(conversion->location);
        } else {
            std::fprintf(stderr, "read_bench: %s does not convert\n", tag.c_str());
        }
    }
    return locations;
}

// 200 words over VW0 to VW4000, in runs of 1 to 8 with gaps of 1 to 60 registers.
std::vector<std::string> wordsWithGaps() {
    std::mt19937 random(2026);
    std::vector<std::string> tags;
    int byte = 0;
    while (tags.size() < 200 && byte <= 4000) {
        const int run = std::uniform_int_distribution<int>(1, 8)(random);
        for (int i = 0; i < run && tags.size() < 200 && byte <= 4000; ++i, byte += 2) {
            tags.push_back("VW" + std::to_string(byte));
        }
        byte += 2 * std::uniform_int_distribution<int>(1, 60)(random);
    }
    return tags;
}

// 32 inputs, 32 outputs and 8 analogue inputs, as a small machine's I/O list.
std::vector<std::string> ioBitsAndAnalogues() {
    std::vector<std::string> tags;
    for (int byte = 0; byte < 4; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            tags.push_back("I" + std::to_string(byte) + "." + std::to_string(bit));
            tags.push_back("Q" + std::to_string(byte) + "." + std::to_string(bit));
        }
    }
    for (int word = 0; word < 8; ++word) {
        tags.push_back("AIW" + std::to_string(2 * word));
    }
    return tags;
}

// 1,000 rows of every area and type, in blocks as a program lays its data out.
std::vector<std::string> mixedTable() {
    std::mt19937 random(200);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::vector<std::string> tags;
    int block = 0;
    while (tags.size() < 1000) {
        block = pick(0, 15) * 500; // a block of V memory a part of the program uses
        for (int row = 0; row < 25 && tags.size() < 1000; ++row) {
            const int at = block + 2 * pick(0, 120);
            switch (pick(0, 9)) {
            case 0:
                tags.push_back("V" + std::to_string(at) + "." + std::to_string(pick(0, 7)) + ":BOOL");
                break;
            case 1:
                tags.push_back("VB" + std::to_string(at + pick(0, 1)) + ":BYTE");
                break;
            case 2:
                tags.push_back("VW" + std::to_string(at) + ":INT");
                break;
            case 3:
                tags.push_back("VW" + std::to_string(at) + ":WORD");
                break;
            case 4:
                tags.push_back("VD" + std::to_string(at) + ":REAL");
                break;
            case 5:
                tags.push_back("VD" + std::to_string(at) + ":DINT");
                break;
            case 6:
                tags.push_back("4" + std::to_string(10001 + at / 2).substr(1) + ":DWORD");
                break;
            case 7:
                tags.push_back((pick(0, 1) == 0 ? "I" : "Q") + std::to_string(pick(0, 15)) + "." +
                               std::to_string(pick(0, 7)));
                break;
            case 8:
                tags.push_back((pick(0, 1) == 0 ? "IB" : "QB") + std::to_string(pick(0, 15)));
                break;
            default:
                tags.push_back("AIW" + std::to_string(2 * pick(0, 15)));
                break;
            }
        }
    }
    return tags;
}

std::vector<ReadRequest> onePerTag(const std::vector<tarnovel::ModbusLocation> &locations) {
    std::vector<ReadRequest> requests;
    for (const auto &location : locations) {
        requests.push_back({location.table, static_cast<std::uint32_t>(location.offset), location.count});
    }
    return requests;
}

void report(const char *name, const std::vector<std::string> &tags, const LineModel &model, int baud) {
    const auto locations = locate(tags);
    const LineCost each = tarnovel::plc::lineCost(onePerTag(locations), model);
    const LineCost planned = tarnovel::plc::lineCost(tarnovel::plc::planReads(locations, model), model);
    const LineCost fewest = tarnovel::plc::lineCost(tarnovel::plc::planFewestRequests(locations), model);
    std::printf(
        "| %s | %d | %zu / %.0f / %.0f ms | %zu / %.0f / %.0f ms | %zu / %.0f / %.0f ms | %.2f / %.2f / %.2f "
        "| %.2f / %.2f / %.2f |\n",
        name, baud, each.requests, each.bytes, each.seconds * 1000, planned.requests, planned.bytes,
        planned.seconds * 1000, fewest.requests, fewest.bytes, fewest.seconds * 1000,
        static_cast<double>(planned.requests) / static_cast<double>(each.requests),
        planned.bytes / each.bytes, planned.seconds / each.seconds,
        static_cast<double>(planned.requests) / static_cast<double>(fewest.requests),
        planned.bytes / fewest.bytes, planned.seconds / fewest.seconds);
}

} // namespace

int main() {
    std::printf(
        "Requests / line bytes / modelled line time of one round, RTU 8E1 with a 10 ms turnaround.\n\n");
    std::printf("| tag list | baud | one request per tag | tarnovel-cli read | fewest requests | "
                "read / one per tag | read / fewest |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const int baud : {9600, 115200}) {
        tarnovel::plc::LinkSettings link;
        link.target = tarnovel::plc::RtuTarget{"", baud};
        const LineModel model = tarnovel::plc::lineModel(link);
        report("200 VW over VW0-VW4000", wordsWithGaps(), model, baud);
        report("64 I/Q bits, 8 AIW", ioBitsAndAnalogues(), model, baud);
        report("1,000 mixed typed rows", mixedTable(), model, baud);
    }
    return 0;
}
