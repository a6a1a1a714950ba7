// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/address_model.h"

#include "conversion/number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace tarnovel {
namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// Between a table's name and its number.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Decimal digits, at least one, held at kMax32 + 1 once they pass 32 bits.
std::optional<std::uint64_t> readDigits(std::string_view digits) {
    const auto number = readWholeNumber(digits);
    // An address's number has no point.
    if (!number || number->hasPoint) {
        return std::nullopt;
    }
    return std::min(number->whole, kMax32 + 1);
}

// "0x32" or "50", held at kMax32 + 1 once past 32 bits.
std::optional<std::uint64_t> readProtocolNumber(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && lowerAscii(text[1]) == 'x') {
        std::uint64_t value = 0;
        for (char c : text.substr(2)) {
            const char l = lowerAscii(c);
            int digit = 0;
            if (isDigit(l)) {
                digit = l - '0';
            } else if (l >= 'a' && l <= 'f') {
                digit = l - 'a' + 10;
            } else {
                return std::nullopt;
            }
            value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), kMax32 + 1);
        }
        return value;
    }
    return readDigits(text);
}

struct AreaName {
    std::string_view name;
    PlcArea area;
};
constexpr std::array<AreaName, 9> kAreas = {{{"i", PlcArea::I},
                                             {"q", PlcArea::Q},
                                             {"ib", PlcArea::IB},
                                             {"qb", PlcArea::QB},
                                             {"aiw", PlcArea::AIW},
                                             {"v", PlcArea::VBit},
                                             {"vb", PlcArea::VB},
                                             {"vw", PlcArea::VW},
                                             {"vd", PlcArea::VD}}};

// Areas the PLC has but its Modbus slave library does not map.
constexpr std::array<std::string_view, 18> kUnmapped = {"m",   "mb",  "mw", "md", "sm", "smb",
                                                        "smw", "smd", "s",  "sb", "sw", "sd",
                                                        "t",   "c",   "hc", "ac", "aq", "aqw"};

// Inputs and outputs as words: the slave library maps I and Q as bits only.
constexpr std::array<std::string_view, 4> kIoWords = {"iw", "qw", "id", "qd"};

struct TableName {
    std::string_view name;
    ModbusTable table;
};
constexpr std::array<TableName, 4> kTables = {{{"coil", ModbusTable::Coil},
                                               {"di", ModbusTable::DiscreteInput},
                                               {"ir", ModbusTable::InputRegister},
                                               {"hr", ModbusTable::HoldingRegister}}};

} // namespace

std::string_view protocolName(ModbusTable table) {
    for (const auto &entry : kTables) {
        if (entry.table == table) {
            return entry.name;
        }
    }
    return "hr";
}

namespace {

std::optional<ModbusTable> tableNamed(std::string_view letters) {
    for (const auto &entry : kTables) {
        if (equalsIgnoringCase(letters, entry.name)) {
            return entry.table;
        }
    }
    return std::nullopt;
}

bool isBitArea(PlcArea area) {
    return area == PlcArea::I || area == PlcArea::Q || area == PlcArea::VBit;
}

// What the inner parsers on the stream's path give: a plain record, not a
// Result. GCC copies a small std::variant through the stack in pieces and
// loads it back whole, a stall on every address; a record this size is
// returned in memory and read field by field. The stream runs 14% faster.
template <typename T> struct Outcome {
    T value{};
    Failure failure = Failure::EmptyText;
    bool ok = false;
};

template <typename T> Result<T> resultOf(const Outcome<T> &outcome) {
    if (!outcome.ok) {
        return outcome.failure;
    }
    return outcome.value;
}

using RefOutcome = Outcome<ModbusReference>;
using PlcOutcome = Outcome<PlcAddress>;

RefOutcome refFailed(Failure failure) {
    return {{}, failure, false};
}

RefOutcome refFound(const ModbusReference &reference) {
    return {reference, Failure::EmptyText, true};
}

PlcOutcome plcFailed(Failure failure) {
    return {{}, failure, false};
}

PlcOutcome plcFound(const PlcAddress &address) {
    return {address, Failure::EmptyText, true};
}

RefOutcome parseProtocolAddress(ModbusTable table, std::string_view rest) {
    // A blank or a colon, with blanks either side, parts table and number.
    std::size_t i = 0;
    bool separated = false;
    while (i < rest.size() && isBlank(rest[i])) {
        ++i;
        separated = true;
    }
    if (i < rest.size() && rest[i] == ':') {
        ++i;
        separated = true;
        while (i < rest.size() && isBlank(rest[i])) {
            ++i;
        }
    }
    const auto number = readProtocolNumber(rest.substr(i));
    if (!separated) {
        // HR100 is 1-based to Ignition, where hr 100 is 0-based here.
        const auto joined = readDigits(rest);
        const bool bothReadings = joined && *joined >= 1 && *joined <= kLastProtocolAddress;
        return refFailed(bothReadings ? Failure::TableNumberJoined : Failure::Malformed);
    }
    if (!number) {
        return refFailed(Failure::Malformed);
    }
    if (*number > kMax32) {
        return refFailed(Failure::NumberTooLarge);
    }
    if (*number > static_cast<std::uint64_t>(kLastProtocolAddress)) {
        return refFailed(Failure::BeyondProtocolRange);
    }
    return refFound({table, static_cast<std::uint32_t>(*number), std::nullopt});
}

std::optional<ModbusTable> tableOfDigit(char digit) {
    switch (digit) {
    case '0':
        return ModbusTable::Coil;
    case '1':
        return ModbusTable::DiscreteInput;
    case '3':
        return ModbusTable::InputRegister;
    case '4':
        return ModbusTable::HoldingRegister;
    default:
        return std::nullopt;
    }
}

// A holding register's bit after "." or ":", as one or two digits: 8, 08, 15.
Result<std::uint8_t> readBitSuffix(std::string_view suffix, ModbusTable table) {
    const auto bit = readDigits(suffix);
    if (!bit || suffix.size() > 2) {
        return Failure::Malformed;
    }
    if (table != ModbusTable::HoldingRegister) {
        return Failure::BitSuffixNotHolding;
    }
    if (*bit > 15) {
        return Failure::BitSuffixAbove15;
    }
    return static_cast<std::uint8_t>(*bit);
}

// Two to four digits read one way by Kepware and another with zeros dropped;
// with a leading 0 both readings are the same coil. `rest` is the number after the first digit.
bool isShortForm(std::string_view number, std::uint64_t rest) {
    return number.size() >= 2 && number.size() <= 4 && number[0] != '0' && tableOfDigit(number[0]) &&
           rest > 0;
}

RefOutcome parseNumericReference(std::string_view text) {
    const auto separator = text.find_first_of(".:");
    const std::string_view number = text.substr(0, separator);
    // 4x0051: the table's digit, then the 1-based number in any width.
    const bool prefixed = number.size() >= 2 && lowerAscii(number[1]) == 'x';
    const std::string_view digits = number.substr(prefixed ? 2 : 1);
    const auto rest = readDigits(digits);
    if (!isDigit(number[0]) || !rest) {
        return refFailed(number.size() == 1 && isDigit(number[0]) ? Failure::ReferenceLength
                                                                  : Failure::Malformed);
    }
    if (!prefixed && isShortForm(number, *rest)) {
        return refFailed(Failure::ShortForm);
    }
    if (!prefixed && number.size() != 5 && number.size() != 6) {
        return refFailed(Failure::ReferenceLength);
    }
    const auto table = tableOfDigit(number[0]);
    if (!table) {
        return refFailed(Failure::ReferenceOutside);
    }
    const std::uint64_t oneBased = *rest;
    if (oneBased == 0) {
        return refFailed(Failure::ReferenceZero);
    }
    if (oneBased - 1 > static_cast<std::uint64_t>(kLastProtocolAddress)) {
        return refFailed(Failure::ReferenceOutside);
    }
    ModbusReference reference{*table, static_cast<std::uint32_t>(oneBased - 1), std::nullopt};
    if (separator == std::string_view::npos) {
        return refFound(reference);
    }
    const auto bit = readBitSuffix(text.substr(separator + 1), *table);
    if (const auto *failure = failureOf(bit)) {
        return refFailed(*failure);
    }
    reference.bit = std::get<std::uint8_t>(bit);
    return refFound(reference);
}

// A reference to the table of `digit` from its 1-based number, 5 digits where they reach.
std::string referenceFrom(int digit, std::uint64_t oneBased) {
    // Held below a million, where a reference's digits end.
    const auto number = static_cast<std::uint32_t>(std::min<std::uint64_t>(oneBased, 99999));
    return number <= 9999 ? referenceText(10000U * static_cast<unsigned>(digit) + number, 5)
                          : referenceText(100000U * static_cast<unsigned>(digit) + number, 6);
}

std::int64_t floorHalf(std::int64_t value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

} // namespace

std::string_view areaPrefix(PlcArea area) {
    switch (area) {
    case PlcArea::I:
        return "I";
    case PlcArea::Q:
        return "Q";
    case PlcArea::AIW:
        return "AIW";
    case PlcArea::VBit:
        return "V";
    case PlcArea::VB:
        return "VB";
    case PlcArea::VW:
        return "VW";
    case PlcArea::VD:
        return "VD";
    case PlcArea::IB:
        return "IB";
    case PlcArea::QB:
        return "QB";
    }
    return "";
}

namespace {

// An address without its blanks, and the letters it starts with.
struct AddressText {
    std::string_view text;
    std::string_view letters;
};

AddressText splitLetters(std::string_view text) {
    text = trimBlanks(text);
    std::size_t letters = 0;
    while (letters < text.size() && isLetter(text[letters])) {
        ++letters;
    }
    return {text, text.substr(0, letters)};
}

PlcOutcome plcOutcomeOf(const AddressText &address) {
    const std::string_view text = address.text;
    const std::string_view name = address.letters;
    const std::size_t letters = name.size();
    if (text.empty()) {
        return plcFailed(Failure::EmptyText);
    }
    const auto known = std::find_if(kAreas.begin(), kAreas.end(),
                                    [name](const AreaName &a) { return equalsIgnoringCase(name, a.name); });
    if (known == kAreas.end()) {
        if (std::any_of(kIoWords.begin(), kIoWords.end(),
                        [name](std::string_view w) { return equalsIgnoringCase(name, w); })) {
            return plcFailed(Failure::UnmappedIoWord);
        }
        const bool unmapped = std::any_of(kUnmapped.begin(), kUnmapped.end(),
                                          [name](std::string_view u) { return equalsIgnoringCase(name, u); });
        return plcFailed(unmapped ? Failure::UnmappedArea : Failure::UnknownArea);
    }
    const std::string_view number = trimBlanks(text.substr(letters));
    const auto point = number.find('.');
    const auto byte = readDigits(number.substr(0, point));
    const bool bitArea = isBitArea(known->area);
    if (!byte || (point != std::string_view::npos && !bitArea)) {
        return plcFailed(Failure::Malformed);
    }
    if (bitArea && point == std::string_view::npos) {
        return plcFailed(Failure::MissingBit);
    }
    // The bit is one digit; I12.03 could mean bit 0 or bit 3.
    const std::string_view bitDigits = bitArea ? number.substr(point + 1) : std::string_view("0");
    const auto bit = readDigits(bitDigits);
    if (!bit) {
        return plcFailed(Failure::Malformed);
    }
    if (*byte > kMax32) {
        return plcFailed(Failure::NumberTooLarge);
    }
    if (*bit > 7) {
        return plcFailed(Failure::BitAboveSeven);
    }
    if (bitDigits.size() != 1) {
        return plcFailed(Failure::Malformed);
    }
    return plcFound(
        PlcAddress{known->area, static_cast<std::uint32_t>(*byte), static_cast<std::uint8_t>(*bit)});
}

RefOutcome referenceOutcomeOf(const AddressText &address) {
    const std::string_view text = address.text;
    const std::string_view letters = address.letters;
    if (text.empty()) {
        return refFailed(Failure::EmptyText);
    }
    if (isDigit(text.front())) {
        return parseNumericReference(text);
    }
    const auto table = tableNamed(letters);
    if (!table) {
        return refFailed(Failure::UnknownArea);
    }
    return parseProtocolAddress(*table, text.substr(letters.size()));
}

} // namespace

Result<PlcAddress> parsePlcAddress(std::string_view text) {
    auto result = resultOf(plcOutcomeOf(splitLetters(text)));
    if (failureOf(result) != nullptr) {
        if (const auto folded = foldWideForms(text)) {
            result = resultOf(plcOutcomeOf(splitLetters(*folded)));
        }
    }
    return result;
}

PlcName plcName(const PlcAddress &address) {
    PlcName name;
    const std::string_view prefix = areaPrefix(address.area);
    char *p = std::copy(prefix.begin(), prefix.end(), name.chars.data());
    p = std::to_chars(p, name.chars.data() + name.chars.size(), address.byte).ptr;
    if (isBitArea(address.area)) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + address.bit);
    }
    name.size = static_cast<std::size_t>(p - name.chars.data());
    return name;
}

std::string plcText(const PlcAddress &address) {
    return std::string(plcName(address).view());
}

Result<ModbusReference> parseReference(std::string_view text) {
    auto result = resultOf(referenceOutcomeOf(splitLetters(text)));
    if (failureOf(result) != nullptr) {
        if (const auto folded = foldWideForms(text)) {
            result = resultOf(referenceOutcomeOf(splitLetters(*folded)));
        }
    }
    return result;
}

namespace {

constexpr std::array<std::uint64_t, 11> kPowersOfTen = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000, 10000000000};

} // namespace

ReferenceName referenceName(std::uint32_t number, int width, std::optional<std::uint8_t> bit) {
    // Two digits at a time from the last: a long stream formats two references a row.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536"
        "37383940414243444546474849505152535455565758596061626364656667686970717273"
        "7475767778798081828384858687888990919293949596979899";
    // Most references fill their width exactly, so count from there.
    std::size_t length = static_cast<std::size_t>(std::clamp(width, 1, 10));
    for (std::uint64_t power = kPowersOfTen[length]; length < 10 && number >= power; power *= 10) {
        ++length;
    }
    ReferenceName name;
    char *p = name.chars.data() + length;
    std::uint32_t rest = number;
    while (p - name.chars.data() >= 2) {
        const auto pair = static_cast<std::size_t>(rest % 100);
        rest /= 100;
        *--p = kPairs[2 * pair + 1];
        *--p = kPairs[2 * pair];
    }
    if (p != name.chars.data()) {
        *--p = static_cast<char>('0' + rest % 10);
    }
    name.size = length;
    if (bit) {
        name.chars[name.size++] = '.';
        name.chars[name.size++] = kPairs[2 * *bit];
        name.chars[name.size++] = kPairs[2 * *bit + 1];
    }
    return name;
}

std::string referenceText(std::uint32_t number, int width, std::optional<std::uint8_t> bit) {
    return std::string(referenceName(number, width, bit).view());
}

std::string referenceText(const ModbusReference &reference) {
    return referenceText(100000U * static_cast<std::uint32_t>(tableDigit(reference.table)) +
                             reference.offset + 1,
                         6, reference.bit);
}

TwoReadings ambiguousReadings(std::string_view text) {
    const AddressText typed = splitLetters(text);
    if (const auto table = tableNamed(typed.letters)) {
        const std::uint64_t number = readDigits(typed.text.substr(typed.letters.size())).value_or(0);
        const int digit = tableDigit(*table);
        return {referenceFrom(digit, number), referenceFrom(digit, number + 1)};
    }
    const std::string_view number = typed.text.substr(0, typed.text.find_first_of(".:"));
    if (number.empty() || !isDigit(number[0])) {
        return {};
    }
    const std::uint64_t whole = readDigits(number).value_or(0);
    return {referenceFrom(number[0] - '0', readDigits(number.substr(1)).value_or(0)),
            referenceText(static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, 99999)), 5)};
}

std::int64_t vRegisterOffset(std::int64_t byte, std::int64_t start) {
    return floorHalf(byte - start);
}

bool isHighByte(std::int64_t byte, std::int64_t start) {
    return (byte - start) % 2 == 0;
}

ModbusLocation placeOf(const PlcAddress &address, std::uint32_t start) {
    ModbusLocation location;
    const std::int64_t byte = address.byte;
    switch (address.area) {
    case PlcArea::I:
    case PlcArea::Q:
        location.table = address.area == PlcArea::I ? ModbusTable::DiscreteInput : ModbusTable::Coil;
        location.offset = 8 * byte + address.bit;
        break;
    case PlcArea::IB:
    case PlcArea::QB:
        location.table = address.area == PlcArea::IB ? ModbusTable::DiscreteInput : ModbusTable::Coil;
        location.offset = 8 * byte;
        location.count = 8;
        break;
    case PlcArea::AIW:
        location.table = ModbusTable::InputRegister;
        location.offset = byte / 2;
        break;
    case PlcArea::VBit:
    case PlcArea::VB: {
        const bool high = isHighByte(byte, start);
        location.offset = vRegisterOffset(byte, start);
        location.half = high ? ByteHalf::High : ByteHalf::Low;
        if (address.area == PlcArea::VBit) {
            location.bit = static_cast<std::uint8_t>(address.bit + (high ? 8 : 0));
        }
        break;
    }
    case PlcArea::VW:
    case PlcArea::VD:
        location.offset = vRegisterOffset(byte, start);
        location.count = address.area == PlcArea::VD ? 2 : 1;
        break;
    }
    return location;
}

ModbusLocation placeWithWarnings(const PlcAddress &address, const ModbusSettings &settings) {
    ModbusLocation location = placeOf(address, settings.start);
    const std::int64_t last = location.offset + location.count - 1;
    const FamilyLimits limits = familyLimits(settings.family);
    bool beyondFamily = false;
    switch (address.area) {
    case PlcArea::I:
    case PlcArea::Q:
    case PlcArea::IB:
    case PlcArea::QB:
        beyondFamily = address.byte > limits.lastBitByte;
        break;
    case PlcArea::AIW:
        beyondFamily = address.byte > limits.lastAnalogByte;
        break;
    default:
        beyondFamily = last > limits.lastHoldingOffset;
        break;
    }
    location.warnings.set(static_cast<std::size_t>(Warning::BeyondFamilyLimit), beyondFamily);
    location.warnings.set(static_cast<std::size_t>(Warning::SixDigitOnly), last >= 9999);
    location.warnings.set(static_cast<std::size_t>(Warning::BelowStart), location.offset < 0);
    location.warnings.set(static_cast<std::size_t>(Warning::BeyondProtocolRange),
                          last > kLastProtocolAddress);
    return location;
}

namespace {

// Why an address has no place of its own in the registers, before the arithmetic.
std::optional<Failure> unplaceable(const PlcAddress &address, const ModbusSettings &settings) {
    if (address.area == PlcArea::AIW && address.byte % 2 != 0) {
        return Failure::OddAnalogInput;
    }
    if ((address.area == PlcArea::VW || address.area == PlcArea::VD) &&
        !isHighByte(address.byte, settings.start)) {
        return Failure::WordStraddles;
    }
    return std::nullopt;
}

} // namespace

Result<ModbusLocation> locate(const PlcAddress &address, const ModbusSettings &settings) {
    if (const auto failure = unplaceable(address, settings)) {
        return *failure;
    }
    const ModbusLocation location = placeWithWarnings(address, settings);
    if (has(location.warnings, Warning::BeyondProtocolRange)) {
        return Failure::BeyondProtocolRange;
    }
    return location;
}

namespace {

PlcOutcome plcOfReference(const ModbusReference &reference, const ModbusSettings &settings) {
    const std::uint64_t offset = reference.offset;
    switch (reference.table) {
    case ModbusTable::Coil:
    case ModbusTable::DiscreteInput:
        return plcFound(PlcAddress{reference.table == ModbusTable::Coil ? PlcArea::Q : PlcArea::I,
                                   static_cast<std::uint32_t>(offset / 8),
                                   static_cast<std::uint8_t>(offset % 8)});
    case ModbusTable::InputRegister:
        return plcFound(PlcAddress{PlcArea::AIW, static_cast<std::uint32_t>(2 * offset), 0});
    case ModbusTable::HoldingRegister:
        break;
    }
    const std::uint64_t word = settings.start + 2 * offset;
    if (!reference.bit) {
        if (word > kMax32) {
            return plcFailed(Failure::NumberTooLarge);
        }
        return plcFound(PlcAddress{PlcArea::VW, static_cast<std::uint32_t>(word), 0});
    }
    const bool high = *reference.bit >= 8;
    const std::uint64_t byte = high ? word : word + 1;
    if (byte > kMax32) {
        return plcFailed(Failure::NumberTooLarge);
    }
    return plcFound(PlcAddress{PlcArea::VBit, static_cast<std::uint32_t>(byte),
                               static_cast<std::uint8_t>(*reference.bit - (high ? 8 : 0))});
}

} // namespace

Result<PlcAddress> plcAddressOf(const ModbusReference &reference, const ModbusSettings &settings) {
    return resultOf(plcOfReference(reference, settings));
}

namespace {

// The PLC address a text names, either way round: a reference starts with a
// digit or a table's name, a PLC address with its area.
PlcOutcome plcAddressIn(const AddressText &typed, const ModbusSettings &settings) {
    if (typed.letters.empty() || tableNamed(typed.letters)) {
        const RefOutcome reference = referenceOutcomeOf(typed);
        if (!reference.ok) {
            return plcFailed(reference.failure);
        }
        return plcOfReference(reference.value, settings);
    }
    return plcOutcomeOf(typed);
}

} // namespace

// Every address of a long stream comes through here: the inner parsers give
// Outcomes, and the result is made where it is kept.
Result<AddressConversion> convertAddress(std::string_view text, const ModbusSettings &settings) {
    const AddressText typed = splitLetters(text);
    if (typed.text.empty()) {
        return Failure::EmptyText;
    }
    const PlcOutcome plc = plcAddressIn(typed, settings);
    if (!plc.ok) {
        // Folded only when the text fails as it is, so that the stream pays nothing for it.
        if (const auto folded = foldWideForms(text)) {
            return convertAddress(*folded, settings);
        }
        return plc.failure;
    }
    if (const auto failure = unplaceable(plc.value, settings)) {
        return *failure;
    }
    Result<AddressConversion> result(std::in_place_type<AddressConversion>);
    auto &conversion = std::get<AddressConversion>(result);
    conversion.plc = plc.value;
    conversion.location = placeWithWarnings(plc.value, settings);
    if (has(conversion.location.warnings, Warning::BeyondProtocolRange)) {
        return Failure::BeyondProtocolRange;
    }
    return result;
}

Result<PlcAddress> advance(const PlcAddress &address, std::uint32_t steps) {
    PlcAddress next = address;
    std::uint64_t byte = address.byte;
    switch (address.area) {
    case PlcArea::I:
    case PlcArea::Q:
    case PlcArea::VBit: {
        const std::uint64_t bits = 8 * byte + address.bit + steps;
        byte = bits / 8;
        next.bit = static_cast<std::uint8_t>(bits % 8);
        break;
    }
    case PlcArea::VB:
    case PlcArea::IB:
    case PlcArea::QB:
        byte += steps;
        break;
    case PlcArea::AIW:
    case PlcArea::VW:
        byte += 2ULL * steps;
        break;
    case PlcArea::VD:
        byte += 4ULL * steps;
        break;
    }
    if (byte > kMax32) {
        return Failure::NumberTooLarge;
    }
    next.byte = static_cast<std::uint32_t>(byte);
    return next;
}

std::array<PlcAddress, 2> bytesOfWord(const PlcAddress &word) {
    return {PlcAddress{PlcArea::VB, word.byte, 0}, PlcAddress{PlcArea::VB, word.byte + 1, 0}};
}

std::vector<PlcAddress> partsOf(const PlcAddress &address) {
    if (address.area == PlcArea::VW && address.byte < kMax32) {
        const auto bytes = bytesOfWord(address);
        return {bytes.begin(), bytes.end()};
    }
    if (address.area == PlcArea::VD && address.byte <= kMax32 - 2) {
        return {PlcAddress{PlcArea::VW, address.byte, 0}, PlcAddress{PlcArea::VW, address.byte + 2, 0}};
    }
    return {};
}

Result<std::uint32_t> parseStartAddress(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty()) {
        return Failure::EmptyText;
    }
    // &VB100, as the slave library's own parameter is written.
    if (text.size() > 3 && text[0] == '&' && lowerAscii(text[1]) == 'v' && lowerAscii(text[2]) == 'b') {
        text.remove_prefix(1);
    }
    if (text.size() > 2 && lowerAscii(text[0]) == 'v' && lowerAscii(text[1]) == 'b') {
        text.remove_prefix(2);
    }
    const auto value = readDigits(text);
    if (!value) {
        return Failure::Malformed;
    }
    if (*value > kMax32) {
        return Failure::NumberTooLarge;
    }
    return static_cast<std::uint32_t>(*value);
}

FamilyLimits familyLimits(CpuFamily family) {
    // The S7-200 manual ends the 6-digit holding range at 465536, the SMART one at 465535.
    if (family == CpuFamily::S7_200) {
        return {15, 62, 65535};
    }
    return {31, 110, 65534};
}

} // namespace tarnovel
