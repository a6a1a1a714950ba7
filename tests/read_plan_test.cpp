// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The planner's requests for a tag list: no slave, no clock.
#include "plc_link/read_plan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct PlanCase {
    std::string name;
    std::vector<tarnovel::ModbusLocation> locations;
    bool tcp = false; // else RTU at 9600 baud, 8E1
    std::vector<tarnovel::plc::ReadRequest> expected;
    std::vector<tarnovel::plc::ReadRequest> refused = {}; // exception 02 earlier in the session
};

void PrintTo(const PlanCase &c, std::ostream *out) {
    *out << c.name;
}

tarnovel::ModbusLocation at(tarnovel::ModbusTable table, std::int64_t offset, std::uint8_t count = 1) {
    tarnovel::ModbusLocation location;
    location.table = table;
    location.offset = offset;
    location.count = count;
    return location;
}

// Registers first to last, one location each, and a VD after them.
std::vector<tarnovel::ModbusLocation> wordsThenVd(std::int64_t last, std::int64_t vd) {
    std::vector<tarnovel::ModbusLocation> locations;
    for (std::int64_t offset = 0; offset <= last; ++offset) {
        locations.push_back(at(tarnovel::ModbusTable::HoldingRegister, offset));
    }
    locations.push_back(at(tarnovel::ModbusTable::HoldingRegister, vd, 2));
    return locations;
}

std::vector<tarnovel::ModbusLocation> everyEighthCoilAnd1920() {
    std::vector<tarnovel::ModbusLocation> locations;
    for (std::int64_t offset = 0; offset < 1920; offset += 8) {
        locations.push_back(at(tarnovel::ModbusTable::Coil, offset));
    }
    locations.push_back(at(tarnovel::ModbusTable::Coil, 1919));
    locations.push_back(at(tarnovel::ModbusTable::Coil, 1920));
    return locations;
}

class ReadPlan : public testing::TestWithParam<PlanCase> {};

// The planner bridges a gap only where one request costs less line time
// than two, and never passes 120 registers or 1920 bits, nor splits a VD.
TEST_P(ReadPlan, CostsLeastWithinTheLimits) {
    const auto &c = GetParam();
    tarnovel::plc::LinkSettings link;
    if (c.tcp) {
        link.target = tarnovel::plc::TcpTarget{"127.0.0.1"};
    } else {
        link.target = tarnovel::plc::RtuTarget{"/dev/null"};
    }
    EXPECT_EQ(tarnovel::plc::planReads(c.locations, tarnovel::plc::lineModel(link), c.refused), c.expected);
}

using tarnovel::ModbusTable;
constexpr auto kHr = ModbusTable::HoldingRegister;
constexpr auto kCoil = ModbusTable::Coil;

INSTANTIATE_TEST_SUITE_P(
    Plans, ReadPlan,
    testing::Values(
        PlanCase{"gap of 9 registers bridged", {at(kHr, 0), at(kHr, 10)}, false, {{kHr, 0, 11}}},
        PlanCase{
            "gap of 29 registers not bridged", {at(kHr, 30), at(kHr, 0)}, false, {{kHr, 0, 1}, {kHr, 30, 1}}},
        PlanCase{
            "gap of 117 registers bridged over TCP", {at(kHr, 0), at(kHr, 118, 2)}, true, {{kHr, 0, 120}}},
        PlanCase{"VD at the 120th register stays whole",
                 wordsThenVd(118, 119),
                 false,
                 {{kHr, 0, 119}, {kHr, 119, 2}}},
        PlanCase{"VD ending on the 120th register", wordsThenVd(117, 118), false, {{kHr, 0, 120}}},
        PlanCase{"coils up to 1920 and the 1921st",
                 everyEighthCoilAnd1920(),
                 false,
                 {{kCoil, 0, 1920}, {kCoil, 1920, 1}}},
        PlanCase{"below the start and past the range left out",
                 {at(kHr, -1), at(kHr, 65535, 2), at(kHr, 5)},
                 false,
                 {{kHr, 5, 1}}},
        PlanCase{"no bridge over a refused register",
                 {at(kHr, 0), at(kHr, 10)},
                 true,
                 {{kHr, 0, 1}, {kHr, 10, 1}},
                 {{kHr, 5, 1}}},
        PlanCase{"a refused range in another table is no obstacle",
                 {at(kHr, 0), at(kHr, 10)},
                 true,
                 {{kHr, 0, 11}},
                 {{kCoil, 5, 1}}}),
    [](const auto &info) {
        std::string name;
        for (const char c : info.param.name) {
            name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

// The lower bound: each request takes everything within the limit.
TEST(ReadPlanFewest, FillEachToTheLimit) {
    const auto plan = tarnovel::plc::planFewestRequests(
        {at(kCoil, 1919), at(kCoil, 0), at(kCoil, 1920), at(kHr, 118, 2), at(kHr, 0), at(kHr, -1)});
    const std::vector<tarnovel::plc::ReadRequest> expected = {
        {kCoil, 0, 1920}, {kCoil, 1920, 1}, {kHr, 0, 120}};
    EXPECT_EQ(plan, expected);
}

// MB_SERVER's limits, 125 registers and 2000 bits, and an LREAL's four
// registers never split: the same locations take fewer requests on an S7-1200.
TEST(ReadPlanFewest, EachFamilysLimits) {
    const std::vector<tarnovel::ModbusLocation> locations = {at(kCoil, 0), at(kCoil, 1999), at(kHr, 0),
                                                             at(kHr, 121, 4)};
    const std::vector<tarnovel::plc::ReadRequest> smart = {
        {kCoil, 0, 1}, {kCoil, 1999, 1}, {kHr, 0, 1}, {kHr, 121, 4}};
    const std::vector<tarnovel::plc::ReadRequest> s7_1200 = {{kCoil, 0, 2000}, {kHr, 0, 125}};
    EXPECT_EQ(tarnovel::plc::planFewestRequests(locations,
                                                tarnovel::plc::requestLimits(tarnovel::CpuFamily::Smart)),
              smart);
    EXPECT_EQ(tarnovel::plc::planFewestRequests(locations,
                                                tarnovel::plc::requestLimits(tarnovel::CpuFamily::S7_1200)),
              s7_1200);
    tarnovel::plc::LineModel model; // TCP: only the turnaround counts
    model.bitsPerSecond = 100e6;
    model.limits = tarnovel::plc::requestLimits(tarnovel::CpuFamily::S7_1500);
    EXPECT_EQ(tarnovel::plc::planReads(locations, model).size(), 2U);
}

// A refused request splits into halves by location, never one location
// across two; a single location does not split.
TEST(ReadPlanSplit, HalvesKeepLocationsWhole) {
    const std::vector<tarnovel::ModbusLocation> locations = {at(kHr, 0), at(kHr, 1, 2), at(kHr, 3),
                                                             at(kHr, 9)};
    const std::vector<tarnovel::plc::ReadRequest> halves = {{kHr, 0, 3}, {kHr, 3, 7}};
    EXPECT_EQ(tarnovel::plc::splitRead({kHr, 0, 10}, locations), halves);
    EXPECT_TRUE(tarnovel::plc::splitRead({kHr, 1, 2}, locations).empty());
}

} // namespace
