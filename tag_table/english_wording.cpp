// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/english_wording.h"

#include "conversion/number_text.h"
#include "tag_table/printable.h"
#include "tag_table/text_encoding.h"

namespace tarnovel::tag_table {
namespace {

std::string straddleText(std::string_view input, const ModbusSettings &settings) {
    const auto parsed = parsePlcAddress(input);
    const auto *word = std::get_if<PlcAddress>(&parsed);
    std::string text = "a word must start on a byte of the start address's parity (VB" +
                       std::to_string(settings.start) + ")";
    if (word == nullptr) {
        return text;
    }
    const auto registerOf = [&](std::uint32_t byte) {
        return std::to_string(referenceNumber(placeOf({PlcArea::VB, byte, 0}, settings.start)));
    };
    return text + ": " + plcText(*word) + " straddles registers " + registerOf(word->byte) + " and " +
           registerOf(word->byte + 1);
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
    return family == CpuFamily::S7_200 ? "S7-200" : "S7-200 SMART";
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
    }
    return "failed";
}

void appendWarnings(std::string &out, const AddressConversion &conversion, const ModbusSettings &settings) {
    const auto &location = conversion.location;
    const auto add = [&out](std::string_view text) {
        if (!out.empty()) {
            out += "; ";
        }
        out += text;
    };
    if (has(location.warnings, Warning::BeyondFamilyLimit)) {
        const FamilyLimits limits = familyLimits(settings.family);
        const std::string lastBit = std::to_string(limits.lastBitByte) + ".7";
        std::string range;
        switch (conversion.plc.area) {
        case PlcArea::I:
        case PlcArea::IB:
            range = "I0.0-I" + lastBit;
            break;
        case PlcArea::Q:
        case PlcArea::QB:
            range = "Q0.0-Q" + lastBit;
            break;
        case PlcArea::AIW:
            range = "AIW0-AIW" + std::to_string(limits.lastAnalogByte);
            break;
        case PlcArea::VBit:
        case PlcArea::VB:
        case PlcArea::VW:
        case PlcArea::VD:
            range = "holding registers up to " +
                    referenceText(static_cast<std::uint32_t>(400001 + limits.lastHoldingOffset), 6);
            break;
        }
        add("the ");
        out += familyText(settings.family);
        out += " slave library maps only ";
        out += range;
    }
    if (has(location.warnings, Warning::SixDigitOnly)) {
        add("past x9999: only the 6-digit reference reaches it");
    }
    if (has(location.warnings, Warning::BelowStart)) {
        add("below the start address VB");
        out += std::to_string(settings.start);
        out += ": a register below 40001 that no master can reach";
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
