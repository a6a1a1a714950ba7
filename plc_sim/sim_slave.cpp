// SPDX-FileCopyrightText: 2027 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_sim/sim_slave.h"

#include "live_read/value_decoding.h"
#include "plc_link/read_plan.h"
#include "plc_sim/slave_core.h"
#include "plc_sim/value_encoding.h"

#include <algorithm>
#include <cmath>

namespace tarnovel::sim {
namespace {

constexpr std::size_t kMostKept = 10'000;

int typeWidth(DataType type) {
    switch (type) {
    case DataType::Bool:
        return 1;
    case DataType::Byte:
        return 8;
    case DataType::Word:
    case DataType::Int:
        return 16;
    case DataType::DWord:
    case DataType::DInt:
    case DataType::Real:
        return 32;
    default:
        break;
    }
    return 64;
}

// The bits of one register that a location covers.
std::uint16_t registerMask(const ModbusLocation &location) {
    if (location.bit) {
        return static_cast<std::uint16_t>(1U << *location.bit);
    }
    switch (location.half) {
    case ByteHalf::High:
        return 0xFF00;
    case ByteHalf::Low:
        return 0x00FF;
    case ByteHalf::None:
        break;
    }
    return 0xFFFF;
}

bool isBitTable(ModbusTable table) {
    return table == ModbusTable::Coil || table == ModbusTable::DiscreteInput;
}

bool overlaps(const ModbusLocation &a, const ModbusLocation &b) {
    if (a.table != b.table || a.offset >= b.offset + b.count || b.offset >= a.offset + a.count) {
        return false;
    }
    // Registers in common: the same bits of one register, or any of several.
    return isBitTable(a.table) || a.count > 1 || b.count > 1 || (registerMask(a) & registerMask(b)) != 0;
}

std::uint64_t generatedBits(const RunningGenerator &running, std::chrono::steady_clock::time_point now) {
    const double value = valueAt(running.generator, now - running.since);
    const bool whole = running.type != DataType::Real && running.type != DataType::LReal;
    if (running.generator.wave == Wave::Count && whole) {
        // A counter wraps as the PLC's own INC does.
        const int width = typeWidth(running.type);
        const auto count = static_cast<std::uint64_t>(std::fmod(std::round(value), 18446744073709551616.0));
        return width >= 64 ? count : count & ((std::uint64_t{1} << width) - 1);
    }
    return encodeNumber(value, running.type);
}

// The request's largest count: the family's, and for writes on MB_SERVER
// Modbus's own, 123 registers and 1968 coils.
std::uint32_t mostCount(CpuFamily family, std::uint8_t function) {
    const plc::RequestLimits limits = plc::requestLimits(family);
    const bool bits = function == 1 || function == 2 || function == 15;
    if (isTia(family) && function == 15) {
        return 1968;
    }
    if (isTia(family) && function == 16) {
        return 123;
    }
    return bits ? limits.bits : limits.registers;
}

ModbusTable tableOf(std::uint8_t function) {
    switch (function) {
    case 1:
    case 5:
    case 15:
        return ModbusTable::Coil;
    case 2:
        return ModbusTable::DiscreteInput;
    case 4:
        return ModbusTable::InputRegister;
    default:
        break;
    }
    return ModbusTable::HoldingRegister;
}

template <typename T> void keep(std::deque<T> &kept, T item, std::uint64_t &dropped) {
    if (kept.size() >= kMostKept) {
        kept.pop_front();
        ++dropped;
    }
    kept.push_back(std::move(item));
}

template <typename T> std::vector<T> takeAll(std::deque<T> &kept) {
    std::vector<T> taken(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    kept.clear();
    return taken;
}

std::uint16_t wordAt(const std::uint8_t *bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8U | bytes[1]);
}

} // namespace

SimSlave::Core::Core(SlaveSetup slaveSetup, Clock slaveClock)
    : setup(std::move(slaveSetup)), clock(std::move(slaveClock)) {
    if (!clock) {
        clock = [] { return std::chrono::steady_clock::now(); };
    }
    coils.assign(setup.maxIq, 0);
    inputs.assign(setup.maxIq, 0);
    inputRegisters.assign(setup.maxAi, 0);
    const std::uint32_t areaWords = setup.address.holdWords.value_or(setup.maxHold);
    holding.assign(hasHoldArea(setup.address) ? std::min(setup.maxHold, areaWords) : 0, 0);
}

std::optional<SlaveException> SimSlave::Core::reach(const ModbusLocation &location) const {
    const std::int64_t end = location.offset + location.count;
    std::int64_t first = 0;
    std::size_t size = 0;
    switch (location.table) {
    case ModbusTable::Coil:
        size = coils.size();
        break;
    case ModbusTable::DiscreteInput:
        size = inputs.size();
        break;
    case ModbusTable::InputRegister:
        size = inputRegisters.size();
        break;
    case ModbusTable::HoldingRegister:
        first = setup.address.holdOffset;
        size = holding.size();
        break;
    }
    if (location.offset < first || end - first > static_cast<std::int64_t>(size)) {
        return SlaveException::IllegalAddress;
    }
    return std::nullopt;
}

void SimSlave::Core::put(const ModbusLocation &location, DataType type, std::uint64_t bits) {
    (void)type;
    if (isBitTable(location.table)) {
        auto &table = location.table == ModbusTable::Coil ? coils : inputs;
        for (int i = 0; i < location.count; ++i) {
            table[static_cast<std::size_t>(location.offset + i)] =
                static_cast<std::uint8_t>((bits >> i) & 1U);
        }
        return;
    }
    const bool input = location.table == ModbusTable::InputRegister;
    auto &table = input ? inputRegisters : holding;
    const std::int64_t first = location.offset - (input ? 0 : setup.address.holdOffset);
    if (location.count > 1 || (location.half == ByteHalf::None && !location.bit)) {
        // The PLC's memory is big-endian: the first register holds the highest word.
        for (int i = 0; i < location.count; ++i) {
            table[static_cast<std::size_t>(first + i)] =
                static_cast<std::uint16_t>(bits >> (16 * (location.count - 1 - i)));
        }
        return;
    }
    const std::uint16_t mask = registerMask(location);
    const int shift = location.bit ? *location.bit : location.half == ByteHalf::High ? 8 : 0;
    auto &word = table[static_cast<std::size_t>(first)];
    word = static_cast<std::uint16_t>((word & ~mask) | ((bits << shift) & mask));
}

void SimSlave::Core::refresh() {
    if (generators.empty()) {
        return;
    }
    const auto now = clock();
    for (const auto &running : generators) {
        put(running.location, running.type, generatedBits(running, now));
    }
}

void SimSlave::Core::stopGenerators(const ModbusLocation &location) {
    std::erase_if(generators, [&location](const RunningGenerator &running) {
        return overlaps(running.location, location);
    });
}

Judged SimSlave::Core::judge(const std::uint8_t *pdu, std::size_t size) const {
    Judged judged;
    judged.function = size > 0 ? pdu[0] : 0;
    const std::uint8_t function = judged.function;
    const bool known = (function >= 1 && function <= 6) || function == 15 || function == 16;
    if (!known) {
        judged.exception = SlaveException::IllegalFunction;
        return judged;
    }
    judged.table = tableOf(function);
    judged.write = function == 5 || function == 6 || function == 15 || function == 16;
    const bool multiple = function == 15 || function == 16;
    // The fields as the request gives them, for the log even where they are refused.
    if (size >= 5) {
        judged.offset = wordAt(pdu + 1);
        judged.count = function == 5 || function == 6 ? 1 : wordAt(pdu + 3);
    }
    // Fields missing, or a byte count other than the PDU's: Modbus's illegal data value.
    if (size < (multiple ? 6U : 5U) || (!multiple && size != 5) || (multiple && size != 6U + pdu[5])) {
        judged.exception = SlaveException::IllegalValue;
        return judged;
    }
    if (function == 5) {
        const std::uint16_t value = wordAt(pdu + 3);
        if (value != 0xFF00 && value != 0x0000) {
            judged.exception = SlaveException::IllegalValue;
            return judged;
        }
    }
    const CpuFamily family = setup.address.family;
    if (judged.count == 0 || judged.count > mostCount(family, function)) {
        judged.exception = SlaveException::IllegalValue;
        return judged;
    }
    if (multiple) {
        const unsigned bytes = function == 15 ? (judged.count + 7U) / 8U : 2U * judged.count;
        if (pdu[5] != bytes) {
            judged.exception = SlaveException::IllegalValue;
            return judged;
        }
    }
    // The S7-200 libraries write whole bytes of Q only.
    if (function == 15 && !isTia(family) && (judged.offset % 8 != 0 || judged.count % 8 != 0)) {
        judged.exception = SlaveException::IllegalValue;
        return judged;
    }
    ModbusLocation location;
    location.table = judged.table;
    location.offset = judged.offset;
    location.count = 1;
    // reach() takes a short count; the range is checked here whole.
    const std::int64_t end = std::int64_t{judged.offset} + judged.count;
    if (reach(location) || reach(ModbusLocation{judged.table, end - 1, 1, {}, ByteHalf::None, {}})) {
        judged.exception = SlaveException::IllegalAddress;
    }
    return judged;
}

ReceivedWrite writeOf(const Judged &judged, const std::uint8_t *pdu, const std::string &client) {
    ReceivedWrite write;
    write.time = std::chrono::system_clock::now();
    write.client = client;
    write.function = judged.function;
    write.table = judged.table;
    write.offset = judged.offset;
    switch (judged.function) {
    case 5:
        write.values = {static_cast<std::uint16_t>(pdu[3] == 0xFF ? 1 : 0)};
        break;
    case 6:
        write.values = {wordAt(pdu + 3)};
        break;
    case 15:
        for (unsigned i = 0; i < judged.count; ++i) {
            write.values.push_back(static_cast<std::uint16_t>((pdu[6 + i / 8] >> (i % 8)) & 1U));
        }
        break;
    default:
        for (unsigned i = 0; i < judged.count; ++i) {
            write.values.push_back(wordAt(pdu + 6 + 2 * i));
        }
        break;
    }
    return write;
}

void SimSlave::Core::apply(ReceivedWrite write) {
    const bool bits = write.table == ModbusTable::Coil;
    const std::size_t first = write.offset - (bits ? 0U : setup.address.holdOffset);
    for (std::size_t i = 0; i < write.values.size(); ++i) {
        if (bits) {
            coils[first + i] = static_cast<std::uint8_t>(write.values[i]);
        } else {
            holding[first + i] = write.values[i];
        }
    }
    // The HMI's write wins over a generator there; a range of many
    // registers stops every generator in it.
    for (std::uint32_t at = write.offset; at < write.offset + write.values.size(); ++at) {
        stopGenerators(ModbusLocation{write.table, at, 1, {}, ByteHalf::None, {}});
    }
    keep(writes, std::move(write), lost.writes);
}

void SimSlave::Core::recordRequest(const Judged &judged, std::uint8_t unit, const std::string &client,
                                   bool dropped, bool otherUnit) {
    if (!logRequests) {
        return;
    }
    keep(requests,
         ServedRequest{std::chrono::system_clock::now(), client, unit, judged.function,
                       judged.exception == SlaveException::IllegalFunction ? std::nullopt
                                                                           : std::optional(judged.table),
                       judged.offset, judged.count, judged.exception, dropped, otherUnit},
         lost.requests);
}

std::variant<ValueSource, SourceFailure> parseValueSource(std::string_view text, DataType type) {
    if (looksLikeGenerator(text)) {
        auto generator = parseGenerator(text);
        if (const auto *failure = std::get_if<GeneratorFailure>(&generator)) {
            return SourceFailure{*failure};
        }
        return ValueSource{std::get<Generator>(generator)};
    }
    const auto bits = encodeValue(text, type);
    if (const auto *failure = std::get_if<ValueFailure>(&bits)) {
        return SourceFailure{*failure};
    }
    return ValueSource{std::get<std::uint64_t>(bits)};
}

Result<SimTag> tagAt(std::string_view address, std::optional<DataType> type, ValueSource source,
                     const ModbusSettings &settings) {
    const TypedText typed = splitTypeSuffix(address);
    if (!typed.unknownType.empty()) {
        return Failure::Malformed;
    }
    if (typed.type) {
        type = typed.type;
    }
    auto converted = convertTyped(typed.address, type, settings);
    if (const auto *failure = failureOf(converted)) {
        return *failure;
    }
    SimTag tag;
    tag.conversion = std::get<AddressConversion>(converted);
    tag.type = type ? *type : naturalType(tag.conversion.plc.area).value_or(DataType::DInt);
    tag.source = std::move(source);
    return tag;
}

SimSlave::SimSlave(SlaveSetup setup, Clock clock)
    : m_core(std::make_unique<Core>(std::move(setup), std::move(clock))) {}

SimSlave::~SimSlave() = default;

const SlaveSetup &SimSlave::setup() const {
    return m_core->setup;
}

SimSlave::Core &SimSlave::core() const {
    return *m_core;
}

bool SimSlave::set(const SimTag &tag) {
    Core &core = *m_core;
    const ModbusLocation &location = tag.conversion.location;
    if (core.reach(location)) {
        return false;
    }
    const std::lock_guard lock(core.mutex);
    core.refresh();
    core.stopGenerators(location);
    if (const auto *bits = std::get_if<std::uint64_t>(&tag.source)) {
        core.put(location, tag.type, *bits);
        return true;
    }
    RunningGenerator running{location, tag.type, std::get<Generator>(tag.source), core.clock()};
    core.put(location, tag.type, generatedBits(running, running.since));
    core.generators.push_back(std::move(running));
    return true;
}

void SimSlave::hold(const SimTag &tag) {
    const std::lock_guard lock(m_core->mutex);
    m_core->refresh();
    m_core->stopGenerators(tag.conversion.location);
}

std::uint64_t SimSlave::valueOf(const SimTag &tag) const {
    Core &core = *m_core;
    const ModbusLocation &location = tag.conversion.location;
    if (core.reach(location)) {
        return 0;
    }
    live::ReadValues values;
    {
        const std::lock_guard lock(core.mutex);
        core.refresh();
        const auto offset = static_cast<std::uint32_t>(location.offset);
        const auto end = location.offset + location.count;
        switch (location.table) {
        case ModbusTable::Coil:
        case ModbusTable::DiscreteInput: {
            const auto &bits = location.table == ModbusTable::Coil ? core.coils : core.inputs;
            values.storeBits(location.table, offset,
                             std::vector<std::uint8_t>(bits.begin() + location.offset, bits.begin() + end));
            break;
        }
        case ModbusTable::InputRegister:
            values.storeRegisters(location.table, offset,
                                  std::vector<std::uint16_t>(core.inputRegisters.begin() + location.offset,
                                                             core.inputRegisters.begin() + end));
            break;
        case ModbusTable::HoldingRegister: {
            const auto first = location.offset - core.setup.address.holdOffset;
            values.storeRegisters(location.table, offset,
                                  std::vector<std::uint16_t>(core.holding.begin() + first,
                                                             core.holding.begin() + first + location.count));
            break;
        }
        }
    }
    const auto decoded = live::decode(tag.conversion, tag.type, values);
    return decoded ? decoded->bits : 0;
}

std::optional<SlaveException> SimSlave::reachable(const SimTag &tag) const {
    return m_core->reach(tag.conversion.location);
}

std::vector<ReceivedWrite> SimSlave::takeWrites() {
    const std::lock_guard lock(m_core->mutex);
    return takeAll(m_core->writes);
}

std::vector<ServedRequest> SimSlave::takeRequests() {
    const std::lock_guard lock(m_core->mutex);
    return takeAll(m_core->requests);
}

SimSlave::Dropped SimSlave::dropped() const {
    const std::lock_guard lock(m_core->mutex);
    return m_core->lost;
}

} // namespace tarnovel::sim
