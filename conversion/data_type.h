// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"

#include <optional>
#include <string_view>
#include <vector>

namespace tarnovel {

// The S7 data types a tag is read as. UINT reads as WORD and UDINT as
// DWORD: both show their bits unsigned. The last four are 64-bit.
enum class DataType { Bool, Byte, Word, Int, DWord, DInt, Real, LReal, LInt, ULInt, LWord };

// "BOOL", "BYTE", "WORD", "INT", "DWORD", "DINT", "REAL", "LREAL", "LINT", "ULINT" or "LWORD".
std::string_view typeName(DataType type);

// An S7 or TIA Portal name, or a usual HMI or OPC synonym (Boolean, Char,
// Short, Long, Float, Double), in any case, blanks around it ignored.
std::optional<DataType> parseDataType(std::string_view text);

// The type an area is read as when none is given; none for a VD, which is
// shown as DINT and REAL both.
std::optional<DataType> naturalType(PlcArea area);

// The types an area holds: a V bit BOOL, a VW INT or WORD, a VD DWORD, DINT
// or REAL, and a VD, MD or DBD the 64-bit types from its first byte.
bool holds(PlcArea area, DataType type);
// Every type `area` holds that `family` has, in the order of DataType.
std::vector<DataType> typesHeld(PlcArea area, CpuFamily family = CpuFamily::Smart);

bool isWide(DataType type); // 32 bits: DWORD, DINT, REAL
bool isLong(DataType type); // 64 bits: LREAL, LINT, ULINT, LWORD, four registers high word first

// LREAL from the S7-1200 on, LINT, ULINT and LWORD on the S7-1500 only.
bool familyHas(CpuFamily family, DataType type);

// An address with a ":TYPE" suffix split off, as in "VD100:REAL". A colon
// not followed by a type name stays part of the address ("40051:8", "coil:13").
struct TypedText {
    std::string_view address;
    std::optional<DataType> type;
    std::string_view unknownType = {}; // after a colon, a word that names no type ("VD100:FOO")
};
TypedText splitTypeSuffix(std::string_view text);

// The address converted with its type, which decides the span: a holding
// register's reference with a 32-bit type is the VD (MD, DBD) at its byte, so
// 40051:REAL is VD100 with start 0, an input register's is the ID, and a
// coil or discrete input at a byte's bit 0 with BYTE is that QB or IB. A
// 64-bit type spans four registers from its first byte. TypeDoesNotFit where
// the address cannot hold the type, TypeNotInFamily where the PLC lacks it.
Result<AddressConversion> convertTyped(std::string_view text, std::optional<DataType> type,
                                       const ModbusSettings &settings);

} // namespace tarnovel
