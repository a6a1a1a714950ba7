// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>
#include <variant>

namespace tarnovel {

// Why the address model gave no result. Each front end words these itself;
// the windows' own input failures are InputFailure.
enum class Failure {
    EmptyText,           // nothing but blanks
    UnknownArea,         // letters that name no PLC area and no Modbus table
    UnmappedArea,        // M, SM, S, T, C, HC, AC or AQW: the slave library maps none of them
    UnmappedIoWord,      // IW, QW, ID or QD: I and Q are mapped as bits only
    Malformed,           // an area or table with a number that does not fit its form
    MissingBit,          // I, Q or V without ".bit"
    BitAboveSeven,       // a byte.bit address with a bit above 7
    OddAnalogInput,      // AIW with an odd byte number
    WordStraddles,       // VW or VD whose byte lacks the start's parity: it spans two registers
    NumberTooLarge,      // a number beyond 32 bits
    ReferenceLength,     // a reference of other than five or six digits
    ReferenceZero,       // a reference that is its table's digit followed by zeros
    ReferenceOutside,    // a reference in no table (2xxxx, 5xxxx…, or a 6-digit one past 65536)
    BitSuffixAbove15,    // a register bit suffix above 15
    BitSuffixNotHolding, // a bit suffix on a coil, discrete input or input register
    ShortForm,           // 2 to 4 digits such as 41: Kepware's 40001, or coil 00041 with its zeros dropped
    TableNumberJoined,   // a table name run into its number, as HR100: Ignition counts it from 1
    BeyondProtocolRange, // the protocol address would pass 65535
    TypeDoesNotFit,      // a data type the address cannot hold: V100.0:REAL, VB100:INT, a coil as DINT
    SymbolicName,        // a tag's name such as "Modbus".Speed: it names no offset, as in an optimized DB
    OtherFamily,         // an area of another family: V or AIW on an S7-1200/1500, a DB on an S7-200
    OutputWord,          // QW or QD on an S7-1200/1500: MB_SERVER maps outputs as coils only
    PeripheralArea,      // PIW, PQW and the like: peripheral I/O, outside the process image MB_SERVER maps
    NoHoldArea,          // a holding register, M or DB address on an S7-1200/1500 with no MB_HOLD_REG given
    OutsideHoldArea, // an M or DB address in other memory than MB_HOLD_REG's: another DB, or M beside a DB
    BelowHoldOffset, // a holding register below 40001 + HR_Start_Offset: MB_SERVER answers an addressing
                     // error
    TypeNotInFamily, // a type the family lacks: LREAL on the S7-200s, LINT, ULINT and LWORD below the S7-1500
};

// A value or the reason there is none.
template <typename T> using Result = std::variant<T, Failure>;

template <typename T> const Failure *failureOf(const Result<T> &result) {
    return std::get_if<Failure>(&result);
}

} // namespace tarnovel
