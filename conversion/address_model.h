// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/failure.h"
#include "conversion/plc_address.h"
#include "conversion/plc_family.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The exact mapping between the addresses of Siemens' small PLCs and
// Modbus, in integers, in both directions.
namespace tarnovel {

struct ModbusSettings {
    std::uint32_t start = 0; // the holding area's first byte: register 40001 + holdOffset is its word
    CpuFamily family = CpuFamily::Smart;
    HeldMemory memory = HeldMemory::V; // V on an S7-1200/1500: no MB_HOLD_REG area given
    std::uint16_t block = 0;           // the DB's number when memory is DB
    std::uint32_t holdOffset = 0;      // MB_SERVER's HR_Start_Offset
    std::optional<std::uint32_t> holdWords =
        std::nullopt; // the area's length in words: MaxHold, or MB_HOLD_REG's
};

enum class ByteHalf { None, High, Low };

enum class Warning {
    BeyondFamilyLimit, // I, Q, AIW or a holding register past what the family's slave library maps
    SixDigitOnly,      // past x9999: only the 6-digit reference reaches it
    BelowStart, // a V byte below the start address: a register below 40001, out of every master's reach
    BeyondProtocolRange, // past protocol address 65535; only placeWithWarnings gives it, locate fails instead
    BeyondHoldArea,      // past holdWords: the end of MaxHold or of MB_HOLD_REG
};
inline constexpr std::size_t kWarningCount = 5;
using Warnings = std::bitset<kWarningCount>;

inline bool has(const Warnings &warnings, Warning warning) {
    return warnings.test(static_cast<std::size_t>(warning));
}

// Where a PLC address lies in the Modbus tables.
struct ModbusLocation {
    ModbusTable table = ModbusTable::HoldingRegister;
    std::int64_t offset =
        0;                  // 0-based protocol address of the first bit or register; negative below the start
    std::uint8_t count = 1; // bits or registers spanned: 2 for a VD, 4 for an LREAL
    std::optional<std::uint8_t> bit; // V bits: the bit within the register, 0 to 15
    ByteHalf half = ByteHalf::None;  // V bits and VB: which byte of the register
    Warnings warnings;

    friend bool operator==(const ModbusLocation &, const ModbusLocation &) = default;
};

// A reference or protocol address as typed, before it is tied to a PLC address.
struct ModbusReference {
    ModbusTable table = ModbusTable::HoldingRegister;
    std::uint32_t offset = 0; // 0 to 65535
    std::optional<std::uint8_t> bit;

    friend bool operator==(const ModbusReference &, const ModbusReference &) = default;
};

struct AddressConversion {
    PlcAddress plc;
    ModbusLocation location;
};

inline constexpr std::int64_t kLastProtocolAddress = 65535;

// "I12.3", "q1.5", "IB12", "QB0", "AIW4", "V100.0", "VB100", "VW100", "VD100": any case,
// blanks around it ignored (ASCII, and the Unicode spaces a paste brings).
Result<PlcAddress> parsePlcAddress(std::string_view text);

// As the family writes it. The S7-1200/1500 take TIA Portal's forms, with
// or without the %: %I0.0, %IB2, %IW64, %ID64, %Q0.0, %QB1, %M10.3, %MB10,
// %MW100, %MD104, %DB10.DBX0.3, %DB10.DBB3, %DB10.DBW20, %DB10.DBD8.
Result<PlcAddress> parsePlcAddress(std::string_view text, CpuFamily family);

// "I", "Q", "AIW", "V", "VB", "VW", "VD", "IB", "QB", "IW", "ID", "M", "MB",
// "MW", "MD"; the DB areas' own part: "DBX", "DBB", "DBW", "DBD".
std::string_view areaPrefix(PlcArea area);

// The canonical form: I12.3, Q1.5, AIW4, V100.0, VB100, VW100, VD100, and
// for the S7-1200/1500 TIA Portal's: %I0.0, %MW100, %DB10.DBW20.
std::string plcText(const PlcAddress &address, CpuFamily family = CpuFamily::Smart);

// The same written at `out`, for long streams: no heap string, and no copy
// to read back just after its bytes went in one at a time. Room for
// kPlcNameRoom bytes; gives the end.
inline constexpr std::size_t kPlcNameRoom = 32; // "%DB65535.DBX4294967295.7" at the longest
char *putPlcName(char *out, const PlcAddress &address, CpuFamily family = CpuFamily::Smart);

// "40051", "400051", "00014", the prefix form "4x51" or "0x0014" (1-based,
// decimal), a holding register's bit as "40051.08", "40051.8" or "40051:8",
// or a protocol address with its table: "coil 13", "di 99", "hr 50", "hr:0x32".
// Forms that other tools read another way are refused: "41" (ShortForm)
// and "HR100" (TableNumberJoined).
Result<ModbusReference> parseReference(std::string_view text);

// The table's name in a protocol address: "coil", "di", "ir" or "hr".
std::string_view protocolName(ModbusTable table);

// A reference number as text, padded with zeros to `width` digits, with a
// bit as two decimals: "00014", "40051.08", "400051".
std::string referenceText(std::uint32_t number, int width, std::optional<std::uint8_t> bit = std::nullopt);

// The same written at `out`, as putPlcName, with room for kReferenceNameRoom bytes.
inline constexpr std::size_t kReferenceNameRoom = 16; // 10 digits at the most, and ".15"
char *putReferenceName(char *out, std::uint32_t number, int width,
                       std::optional<std::uint8_t> bit = std::nullopt);

// The two readings of a refused ShortForm or TableNumberJoined text, as
// references: "41" is 40001 to Kepware and coil 00041 with its zeros
// dropped; "HR100" is 40100 to Ignition (1-based) and 40101 as hr 100.
struct TwoReadings {
    std::string first;
    std::string second;
};
TwoReadings ambiguousReadings(std::string_view text);

// The 6-digit text of a reference, with a bit as two decimals: "400051.08".
std::string referenceText(const ModbusReference &reference);

// The V register rule: the register after 40001 that holds V byte `byte`
// when register 40001 is the word at VB `start`, and whether the byte is
// that register's high byte (bits 8 to 15), as V memory is big-endian.
std::int64_t vRegisterOffset(std::int64_t byte, std::int64_t start);
bool isHighByte(std::int64_t byte, std::int64_t start);

// The arithmetic alone, for any address, with no range check or warning.
ModbusLocation placeOf(const PlcAddress &address, const ModbusSettings &settings);

// The arithmetic with every warning, for a front end that shows addresses
// past the protocol range rather than refusing them.
ModbusLocation placeWithWarnings(const PlcAddress &address, const ModbusSettings &settings);

// The checked location, with its warnings.
Result<ModbusLocation> locate(const PlcAddress &address, const ModbusSettings &settings);

// The same spanning `registers` holding registers from the address's first
// byte, as a 64-bit value in a VD, MD or DBD does.
Result<ModbusLocation> locateSpan(const PlcAddress &address, const ModbusSettings &settings,
                                  std::uint8_t registers);

// The PLC address that a reference stands for. A holding register gives its
// VW (MW, DBW); with a bit suffix, the V (M, DBX) bit.
Result<PlcAddress> plcAddressOf(const ModbusReference &reference, const ModbusSettings &settings);

// Either direction, told apart by the text's form.
Result<AddressConversion> convertAddress(std::string_view text, const ModbusSettings &settings);

// The address `steps` places on in its own area: I12.7 → I13.0, VW100 → VW102, VD100 → VD104.
Result<PlcAddress> advance(const PlcAddress &address, std::uint32_t steps);

// A VW's bytes: VB n is its high byte and VB n+1 its low byte.
std::array<PlcAddress, 2> bytesOfWord(const PlcAddress &word);

// What a VW or VD is made of: a VW's two bytes, a VD's two words (VW n, the
// high word, and VW n+2). Empty for every other area.
std::vector<PlcAddress> partsOf(const PlcAddress &address);

// A communication start address as "100", "VB100" or "&VB100", blanks
// around it ignored: EmptyText, Malformed, or NumberTooLarge past 32 bits.
Result<std::uint32_t> parseStartAddress(std::string_view text);

// Where the holding registers begin, and how many there are when that is said.
struct HoldArea {
    HeldMemory memory = HeldMemory::V;
    std::uint16_t block = 0;
    std::uint32_t start = 0;
    std::optional<std::uint32_t> words = std::nullopt;

    friend bool operator==(const HoldArea &, const HoldArea &) = default;
};

// The holding area as the family names it. The S7-200 families take the
// start address as parseStartAddress does; the S7-1200/1500 take its first
// word, DB10.DBW0 or MW100 (% optional), or MB_HOLD_REG's pointer,
// P#DB10.DBX0.0 WORD 100 or P#M100.0 WORD 100, which gives the length too.
Result<HoldArea> parseHoldArea(std::string_view text, CpuFamily family);

// The settings with the holding area in place.
ModbusSettings withHoldArea(ModbusSettings settings, const HoldArea &area);

// The area's first word as the family writes it: VB100, %DB10.DBW0, %MW100.
std::string holdAreaText(const ModbusSettings &settings);

// The area as MB_HOLD_REG's pointer, with its length: P#DB10.DBX0.0 WORD 100.
// Empty for the S7-200 families, and where no area or no length is given.
std::string holdPointerText(const ModbusSettings &settings);

// Whether holding registers lead anywhere: always on the S7-200 families,
// once MB_HOLD_REG's area is given on the S7-1200/1500.
bool hasHoldArea(const ModbusSettings &settings);

// Inline, as a long stream asks for them on every row.

// 0 for coils, 1, 3 and 4 for the other tables.
inline int tableDigit(ModbusTable table) {
    switch (table) {
    case ModbusTable::Coil:
        return 0;
    case ModbusTable::DiscreteInput:
        return 1;
    case ModbusTable::InputRegister:
        return 3;
    case ModbusTable::HoldingRegister:
        break;
    }
    return 4;
}

// The reference as the windows count it: 10000 × table digit + offset + 1,
// which runs past five digits and below x0001 where the windows do.
inline std::int64_t referenceNumber(const ModbusLocation &location) {
    return 10000LL * tableDigit(location.table) + location.offset + 1;
}

// The 5-digit (x0001–x9999) and 6-digit (x00001–x65536) references, where they exist.
inline std::optional<std::uint32_t> reference5(const ModbusLocation &location) {
    if (location.offset < 0 || location.offset >= 9999) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(referenceNumber(location));
}
inline std::optional<std::uint32_t> reference6(const ModbusLocation &location) {
    if (location.offset < 0 || location.offset > kLastProtocolAddress) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(100000LL * tableDigit(location.table) + location.offset + 1);
}

// The 5-digit reference where there is one, else the 6-digit: "40181",
// "410001"; empty for an offset past both.
std::string referenceTextAt(ModbusTable table, std::int64_t offset);

struct FunctionCodes {
    std::uint8_t read = 0;
    std::array<std::uint8_t, 2> write{}; // single, then multiple; zero where the table is read-only
};
inline FunctionCodes functionCodes(ModbusTable table) {
    switch (table) {
    case ModbusTable::Coil:
        return {1, {5, 15}};
    case ModbusTable::DiscreteInput:
        return {2, {0, 0}};
    case ModbusTable::InputRegister:
        return {4, {0, 0}};
    case ModbusTable::HoldingRegister:
        break;
    }
    return {3, {6, 16}};
}

} // namespace tarnovel
