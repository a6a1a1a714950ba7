// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "conversion/data_type.h"
#include "plc_sim/slave_setup.h"
#include "plc_sim/value_encoding.h"
#include "plc_sim/value_generator.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The simulated PLC: its memory, laid out as the four Modbus tables see
// it, the values an engineer set in it, and what masters did to it. Safe
// to use from several threads: the server's and a face's.
namespace tarnovel::sim {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// A value set at an address: the type's bits, or a generator.
using ValueSource = std::variant<std::uint64_t, Generator>;

// A PLC address, its type and what it holds. The type decides the span: a
// VD as REAL is two registers high word first, an LREAL four.
struct SimTag {
    AddressConversion conversion; // convertTyped's result
    DataType type = DataType::Word;
    ValueSource source = std::uint64_t{0};
};

// Why a value's text gives nothing to set.
using SourceFailure = std::variant<GeneratorFailure, ValueFailure>;

// A generator where the text is meant as one ("ramp(0,100,10s)"), else a
// value of `type` ("12.5"), as both faces take a value.
std::variant<ValueSource, SourceFailure> parseValueSource(std::string_view text, DataType type);

// A tag from text, as the faces take it: "VD204", "40103:REAL" with the type
// given apart or in the text; the type defaults to the area's own (a VD
// without a type is DINT).
Result<SimTag> tagAt(std::string_view address, std::optional<DataType> type, ValueSource source,
                     const ModbusSettings &settings);

// A write a master made, as it arrived.
struct ReceivedWrite {
    std::chrono::system_clock::time_point time;
    std::string client;        // "127.0.0.1:50412", or the serial device
    std::uint8_t function = 0; // 05, 06, 15 or 16
    ModbusTable table = ModbusTable::HoldingRegister;
    std::uint16_t offset = 0;          // the first protocol address written
    std::vector<std::uint16_t> values; // registers, or bits as 0 and 1
};

// Exceptions as the slave library answers them.
enum class SlaveException : std::uint8_t {
    IllegalFunction = 1, // a function code other than 01 to 06, 15 and 16
    IllegalAddress = 2,  // past MaxIQ, MaxAI or MaxHold, outside the family's ranges, below HR_Start_Offset
    // A count of 0 or past the largest request, FC 15 off a byte boundary (S7-200s), a byte count
    // or PDU length other than the count's, FC 05 with a value other than FF00 or 0000.
    IllegalValue = 3,
};

// One request, answered or not, for a log.
struct ServedRequest {
    std::chrono::system_clock::time_point time;
    std::string client;
    std::uint8_t unit = 0;
    std::uint8_t function = 0;
    std::optional<ModbusTable> table; // the function's; none for a function code the slave lacks
    std::uint16_t offset = 0;
    std::uint16_t count = 0;                 // bits or registers; 1 for FC 05 and 06
    std::optional<SlaveException> exception; // none when answered with data
    bool dropped = false;                    // not answered, as --drop-every asked
    bool otherUnit = false;                  // for another unit id: not answered, as the PLC does
};

class SimSlave {
  public:
    // `clock` drives the generators; the steady clock when empty.
    explicit SimSlave(SlaveSetup setup, Clock clock = {});
    ~SimSlave();
    SimSlave(const SimSlave &) = delete;
    SimSlave &operator=(const SimSlave &) = delete;

    const SlaveSetup &setup() const;

    // Puts the tag's value in memory; a generator moves it from now on, until
    // a master writes there or the tag is set again. False (nothing set) when
    // the tag lies outside what this setup serves.
    bool set(const SimTag &tag);
    // Stops the generator at the tag's location, if any, keeping its value.
    void hold(const SimTag &tag);

    // The value now at the tag's location, as its type's bits, generators
    // brought up to now.
    std::uint64_t valueOf(const SimTag &tag) const;
    // Whether the tag's location is served, and the exception a read would get.
    std::optional<SlaveException> reachable(const SimTag &tag) const;

    // What masters did since the last call, oldest first; at most 10,000 of
    // each are kept between calls, the oldest dropped.
    std::vector<ReceivedWrite> takeWrites();
    std::vector<ServedRequest> takeRequests();
    // How many were dropped so, since the start: masters faster than the calls.
    struct Dropped {
        std::uint64_t writes = 0;
        std::uint64_t requests = 0;
    };
    Dropped dropped() const;

    // Implementation: the server answers through this.
    struct Core;
    Core &core() const;

  private:
    std::unique_ptr<Core> m_core;
};

} // namespace tarnovel::sim
