// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/english_wording.h"

#include "conversion/number_text.h"
#include "tag_table/printable.h"
#include "tag_table/text_encoding.h"

#include <algorithm>
#include <optional>

namespace tarnovel::tag_table {
namespace {

std::string straddleText(std::string_view input, const ModbusSettings &settings) {
    const auto parsed = parsePlcAddress(input, settings.family);
    const auto *word = std::get_if<PlcAddress>(&parsed);
    std::string text = isTia(settings.family)
                           ? "a word must start on a byte of the parity of MB_HOLD_REG's first byte (" +
                                 holdAreaText(settings) + ")"
                           : "a word must start on a byte of the start address's parity (VB" +
                                 std::to_string(settings.start) + ")";
    if (word == nullptr) {
        return text;
    }
    const auto registerOf = [&](std::uint32_t byte) {
        return std::to_string(referenceNumber(placeOf({PlcArea::VB, byte, 0}, settings)));
    };
    return text + ": " + plcText(*word, settings.family) + " straddles registers " + registerOf(word->byte) +
           " and " + registerOf(word->byte + 1);
}

// 40021 for an offset of 20; 6 digits past 49999.
std::string firstHoldingText(std::uint32_t holdOffset) {
    return holdOffset < 9999 ? referenceText(40001 + holdOffset, 5)
                             : referenceText(400001 + std::min<std::uint32_t>(holdOffset, 65535), 6);
}

// The S7-1200/1500's own words for the failures whose S7-200 words name V memory.
std::optional<std::string> tiaFailureText(Failure failure) {
    switch (failure) {
    case Failure::UnknownArea:
        return "unknown area: give I, Q, IB, QB, IW, ID, M, MB, MW, MD or DB10.DBX/DBB/DBW/DBD (% optional), "
               "a 5- or 6-digit reference, or coil, di, ir or hr with a protocol address";
    case Failure::UnmappedArea:
        return "MB_SERVER does not map timers, counters or local data; copy the value into MB_HOLD_REG's "
               "area to "
               "reach it";
    case Failure::Malformed:
        return "not an address: expected forms are %I0.3, %IW64, %M10.3, %MW100, %DB10.DBX0.3, %DB10.DBW20, "
               "40011, 400011.08 or hr 10";
    case Failure::MissingBit:
        return "a bit address needs its bit, as %I0.3, %M10.3 or %DB10.DBX0.3";
    case Failure::OddAnalogInput:
        return "IW and ID take even byte numbers only: input register 30001 is IW0, 30002 IW2";
    case Failure::TypeDoesNotFit:
        return "the type does not fit the address: bits are BOOL; IB, QB, MB and DBB BYTE; IW, MW and DBW "
               "INT "
               "or WORD; ID, MD and DBD DWORD, DINT or REAL, and MD and DBD the 64-bit types from their "
               "first "
               "byte; a holding register's reference with a 32- or 64-bit type starts at its word";
    default:
        return std::nullopt;
    }
}

} // namespace

std::string unknownTypeText(std::string_view cell) {
    return "unknown data type \"" + printable(utf8Head(trimBlanks(cell), 40)) +
           "\": give BOOL, BYTE, WORD, INT, DWORD, DINT or REAL";
}

std::string_view tooLongText() {
    static const std::string text = "longer than " + std::to_string(kLongestAddress) + " bytes";
    return text;
}

std::string EnglishWording::rowFault(RowFault fault, std::size_t quoteLine, std::string_view type,
                                     std::string_view column) const {
    switch (fault) {
    case RowFault::UnclosedQuote:
        return "the quote that opens on line " + std::to_string(quoteLine) + " is never closed";
    case RowFault::NoCell:
        return "this row has no cell in column " + printable(column);
    case RowFault::UnknownType:
        return unknownTypeText(type);
    case RowFault::TooLong:
        return std::string(tooLongText());
    case RowFault::None:
        break;
    }
    return {};
}

std::string EnglishWording::rowNote(RowNote note, std::string_view detail) const {
    switch (note) {
    case RowNote::ForeignText:
        return "this row is not valid " + encodingName(detail) +
               " as the table's start is: check the file's encoding";
    case RowNote::ExcelNumber: {
        const std::string number(detail);
        const std::string bit(1, number.back());
        return "Excel keeps a number cell typed " + number + "0 as " + number + ": for bit " + bit +
               "0 type it as text '" + number + "0, for bit " + bit + " as '" +
               number.substr(0, number.size() - 1) + "0" + bit;
    }
    case RowNote::NoCachedValue:
        return "a formula in this row's address or type column has no cached value: recalculate the workbook "
               "in Excel and save it";
    }
    return {};
}

std::string_view familyText(CpuFamily family) {
    return familyMap(family).title;
}

namespace {

// Refused rather than guessed: the two ways other tools read the text.
std::string twoReadingsText(Failure failure, std::string_view input) {
    const auto [first, second] = ambiguousReadings(input);
    const std::string shown = printable(utf8Head(trimBlanks(input), 40));
    if (failure == Failure::ShortForm) {
        return shown + " reads two ways: Kepware's short form of " + first + ", or " + second +
               " with its zeros dropped; give the 5-digit reference you mean";
    }
    return shown + " reads two ways: " + first + " counted from 1, as Ignition does, or " + second +
           " counted from 0, as the table name with a blank does here; give the reference you mean";
}

} // namespace

std::string failureText(Failure failure, std::string_view input, const ModbusSettings &settings) {
    if (isTia(settings.family)) {
        if (auto text = tiaFailureText(failure)) {
            return *std::move(text);
        }
    }
    switch (failure) {
    case Failure::EmptyText:
        return "empty address";
    case Failure::UnknownArea:
        return "unknown area: give I, Q, IB, QB, AIW, V, VB, VW or VD, a 5- or 6-digit reference, or coil, "
               "di, ir or hr with a protocol address";
    case Failure::UnmappedArea:
        return "the Modbus slave library does not map this area; copy the value into V memory to reach it";
    case Failure::Malformed:
        return "not an address: expected forms are I12.3, AIW4, V100.0, VB100, VW100, VD100, 40051, "
               "400051.08 or hr 50";
    case Failure::UnmappedIoWord:
        return "the Modbus slave library maps I and Q as bits only: read I12.0 or IB12 (discrete inputs), "
               "Q0.0 or QB0 (coils)";
    case Failure::ShortForm:
    case Failure::TableNumberJoined:
        return twoReadingsText(failure, input);
    case Failure::MissingBit:
        return "a bit address needs its bit, as I12.3 or V100.0";
    case Failure::BitAboveSeven:
        return "the bit of a byte runs from 0 to 7";
    case Failure::OddAnalogInput:
        return "AIW takes even byte numbers only";
    case Failure::WordStraddles:
        return straddleText(input, settings);
    case Failure::NumberTooLarge:
        return "number beyond 32 bits";
    case Failure::ReferenceLength:
        return "a reference has 5 or 6 digits (40051, 400051); give a protocol address as hr 50";
    case Failure::ReferenceZero:
        return "references count from 1: there is no reference 0 in a table";
    case Failure::ReferenceOutside:
        return "in no Modbus table: references are 0xxxx, 1xxxx, 3xxxx or 4xxxx, 6-digit ones up to x65536";
    case Failure::BitSuffixAbove15:
        return "a register has bits 00 to 15";
    case Failure::BitSuffixNotHolding:
        return "only a holding register takes a bit suffix";
    case Failure::BeyondProtocolRange:
        return "beyond protocol address 65535, the end of Modbus's 16-bit address space";
    case Failure::TypeDoesNotFit:
        return "the type does not fit the address: bits are BOOL; IB, QB and VB BYTE; VW and AIW INT or "
               "WORD; "
               "VD DWORD, DINT or REAL; a holding register's reference with a 32-bit type is the VD at its "
               "byte";
    case Failure::SymbolicName:
        return "a tag's name gives no offset: use the absolute address of a DB with optimized access "
               "switched "
               "off, as %DB10.DBW20";
    case Failure::OtherFamily:
        return isTia(settings.family) ? "an S7-200 address: choose --family smart or s7-200, or give the "
                                        "S7-1200/1500 address, as %MW100 or %DB10.DBW20"
                                      : "an S7-1200/1500 address: choose --family s7-1200 or s7-1500";
    case Failure::OutputWord:
        return "MB_SERVER maps outputs as coils only: read Q0.0 or QB0";
    case Failure::PeripheralArea:
        return "peripheral I/O is outside the process image that MB_SERVER maps: read I, IW or Q";
    case Failure::NoHoldArea:
        return "give MB_HOLD_REG's area with --start, as DB10.DBW0, MW100 or P#DB10.DBX0.0 WORD 100";
    case Failure::OutsideHoldArea:
        return "outside MB_HOLD_REG's area (" + holdAreaText(settings) +
               "): only the area's own memory is a holding register";
    case Failure::BelowHoldOffset:
        return "below " + firstHoldingText(settings.holdOffset) + ", where HR_Start_Offset " +
               std::to_string(settings.holdOffset) +
               " puts MB_HOLD_REG's first word: MB_SERVER answers an addressing error";
    case Failure::TypeNotInFamily:
        return std::string("the ") + std::string(familyText(settings.family)) +
               " has no such type: LREAL is the S7-1200's and S7-1500's, LINT, ULINT and LWORD the S7-1500's";
    }
    return "failed";
}

namespace {

// What the family maps of the address's kind: "I0.0-I31.7", "%IW0-%IW1022".
std::string mappedRange(PlcArea area, const ModbusSettings &settings) {
    const FamilyLimits limits = familyLimits(settings.family);
    const std::string mark = isTia(settings.family) ? "%" : "";
    const std::string lastBit = std::to_string(limits.lastBitByte) + ".7";
    const AreaShape shape = areaShape(area);
    if (shape.memory) {
        return "holding registers up to " +
               referenceText(static_cast<std::uint32_t>(400001 + limits.lastHoldingOffset), 6);
    }
    if (shape.table == ModbusTable::InputRegister) {
        const std::string name = mark + std::string(isTia(settings.family) ? "IW" : "AIW");
        return name + "0-" + name + std::to_string(limits.lastAnalogByte);
    }
    const std::string name = mark + (shape.table == ModbusTable::DiscreteInput ? "I" : "Q");
    return name + "0.0-" + name + lastBit;
}

} // namespace

void appendWarnings(std::string &out, const AddressConversion &conversion, const ModbusSettings &settings) {
    const auto &location = conversion.location;
    const auto add = [&out](std::string_view text) {
        if (!out.empty()) {
            out += "; ";
        }
        out += text;
    };
    if (has(location.warnings, Warning::BeyondFamilyLimit)) {
        add("the ");
        out += familyText(settings.family);
        out += isTia(settings.family) ? " MB_SERVER maps only " : " slave library maps only ";
        out += mappedRange(conversion.plc.area, settings);
    }
    if (has(location.warnings, Warning::SixDigitOnly)) {
        add("past x9999: only the 6-digit reference reaches it");
    }
    if (has(location.warnings, Warning::BelowStart)) {
        if (isTia(settings.family)) {
            add("below MB_HOLD_REG's first word ");
            out += holdAreaText(settings);
            out += ": MB_SERVER answers an addressing error";
        } else {
            add("below the start address VB");
            out += std::to_string(settings.start);
            out += ": a register below 40001 that no master can reach";
        }
    }
    if (has(location.warnings, Warning::BeyondHoldArea)) {
        add(isTia(settings.family) ? "past the end of MB_HOLD_REG (" : "past MaxHold (");
        out += std::to_string(settings.holdWords.value_or(0));
        out += " words)";
    }
}

std::string EnglishWording::failure(Failure failure, std::string_view input,
                                    const ModbusSettings &settings) const {
    return failureText(failure, input, settings);
}

void EnglishWording::appendWarnings(std::string &out, const AddressConversion &conversion,
                                    const ModbusSettings &settings) const {
    tag_table::appendWarnings(out, conversion, settings);
}

} // namespace tarnovel::tag_table
