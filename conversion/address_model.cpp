// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/address_model.h"

#include "conversion/number_text.h"
#include "conversion/tia_address.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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
    return readAddressNumber(text);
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
    return area == PlcArea::I || area == PlcArea::Q || area == PlcArea::VBit || area == PlcArea::MBit ||
           area == PlcArea::DBX;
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
        const auto joined = readAddressNumber(rest);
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
    const auto bit = readAddressNumber(suffix);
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

// Where a reference's bit suffix starts: its first "." or ":", or npos. A
// loop of its own, as find_first_of calls memchr on ".:" for every character.
std::size_t bitSeparator(std::string_view text) {
    const auto at = std::find_if(text.begin(), text.end(), [](char c) { return c == '.' || c == ':'; });
    return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

RefOutcome parseNumericReference(std::string_view text) {
    const auto separator = bitSeparator(text);
    const std::string_view number = text.substr(0, separator);
    // 4x0051: the table's digit, then the 1-based number in any width.
    const bool prefixed = number.size() >= 2 && lowerAscii(number[1]) == 'x';
    const std::string_view digits = number.substr(prefixed ? 2 : 1);
    const auto rest = readAddressNumber(digits);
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

namespace {

// Each area's letters in PlcArea's order, padded to four: a name takes them
// in one fixed move, where a copy of one to three bytes would call memmove.
struct AreaLetters {
    std::array<char, 4> chars;
    std::uint8_t size;
};
constexpr std::array<AreaLetters, 19> kAreaLetters = {{{{'I'}, 1},
                                                       {{'Q'}, 1},
                                                       {{'A', 'I', 'W'}, 3},
                                                       {{'V'}, 1},
                                                       {{'V', 'B'}, 2},
                                                       {{'V', 'W'}, 2},
                                                       {{'V', 'D'}, 2},
                                                       {{'I', 'B'}, 2},
                                                       {{'Q', 'B'}, 2},
                                                       {{'I', 'W'}, 2},
                                                       {{'I', 'D'}, 2},
                                                       {{'M'}, 1},
                                                       {{'M', 'B'}, 2},
                                                       {{'M', 'W'}, 2},
                                                       {{'M', 'D'}, 2},
                                                       {{'D', 'B', 'X'}, 3},
                                                       {{'D', 'B', 'B'}, 3},
                                                       {{'D', 'B', 'W'}, 3},
                                                       {{'D', 'B', 'D'}, 3}}};
static_assert(kAreaLetters.size() == kAreaShapes.size());

const AreaLetters &areaLetters(PlcArea area) {
    return kAreaLetters[static_cast<std::size_t>(area)];
}

} // namespace

std::string_view areaPrefix(PlcArea area) {
    const AreaLetters &letters = areaLetters(area);
    return {letters.chars.data(), letters.size};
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
        if (text.front() == '%' || equalsIgnoringCase(name, "db")) {
            return plcFailed(Failure::OtherFamily);
        }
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
    const auto byte = readAddressNumber(number.substr(0, point));
    const bool bitArea = isBitArea(known->area);
    if (!byte || (point != std::string_view::npos && !bitArea)) {
        return plcFailed(Failure::Malformed);
    }
    if (bitArea && point == std::string_view::npos) {
        return plcFailed(Failure::MissingBit);
    }
    // The bit is one digit; I12.03 could mean bit 0 or bit 3.
    const std::string_view bitDigits = bitArea ? number.substr(point + 1) : std::string_view("0");
    const auto bit = readAddressNumber(bitDigits);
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

Result<PlcAddress> parsePlcAddress(std::string_view text, CpuFamily family) {
    if (!isTia(family)) {
        return parsePlcAddress(text);
    }
    auto result = parseTiaAddress(trimBlanks(text));
    if (failureOf(result) != nullptr) {
        if (const auto folded = foldWideForms(text)) {
            result = parseTiaAddress(trimBlanks(*folded));
        }
    }
    return result;
}

char *putPlcName(char *out, const PlcAddress &address, CpuFamily family) {
    char *p = out;
    char *const end = out + kPlcNameRoom;
    if (isTia(family)) {
        *p++ = '%';
    }
    if (areaShape(address.area).memory == HeldMemory::DB) {
        *p++ = 'D';
        *p++ = 'B';
        p = std::to_chars(p, end, address.block).ptr;
        *p++ = '.';
    }
    const AreaLetters &letters = areaLetters(address.area);
    std::memcpy(p, letters.chars.data(), letters.chars.size());
    p += letters.size;
    p = std::to_chars(p, end, address.byte).ptr;
    if (isBitArea(address.area)) {
        *p++ = '.';
        *p++ = static_cast<char>('0' + address.bit);
    }
    return p;
}

std::string plcText(const PlcAddress &address, CpuFamily family) {
    std::array<char, kPlcNameRoom> name;
    return std::string(name.data(), putPlcName(name.data(), address, family));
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

char *putReferenceName(char *out, std::uint32_t number, int width, std::optional<std::uint8_t> bit) {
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
    char *const end = out + length;
    char *p = end;
    std::uint32_t rest = number;
    while (p - out >= 2) {
        const auto pair = static_cast<std::size_t>(rest % 100);
        rest /= 100;
        *--p = kPairs[2 * pair + 1];
        *--p = kPairs[2 * pair];
    }
    if (p != out) {
        *--p = static_cast<char>('0' + rest % 10);
    }
    if (!bit) {
        return end;
    }
    end[0] = '.';
    end[1] = kPairs[2 * *bit];
    end[2] = kPairs[2 * *bit + 1];
    return end + 3;
}

std::string referenceText(std::uint32_t number, int width, std::optional<std::uint8_t> bit) {
    std::array<char, kReferenceNameRoom> name;
    return std::string(name.data(), putReferenceName(name.data(), number, width, bit));
}

std::string referenceText(const ModbusReference &reference) {
    return referenceText(100000U * static_cast<std::uint32_t>(tableDigit(reference.table)) +
                             reference.offset + 1,
                         6, reference.bit);
}

TwoReadings ambiguousReadings(std::string_view text) {
    const AddressText typed = splitLetters(text);
    if (const auto table = tableNamed(typed.letters)) {
        const std::uint64_t number = readAddressNumber(typed.text.substr(typed.letters.size())).value_or(0);
        const int digit = tableDigit(*table);
        return {referenceFrom(digit, number), referenceFrom(digit, number + 1)};
    }
    const std::string_view number = typed.text.substr(0, bitSeparator(typed.text));
    if (number.empty() || !isDigit(number[0])) {
        return {};
    }
    const std::uint64_t whole = readAddressNumber(number).value_or(0);
    return {referenceFrom(number[0] - '0', readAddressNumber(number.substr(1)).value_or(0)),
            referenceText(static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, 99999)), 5)};
}

std::int64_t vRegisterOffset(std::int64_t byte, std::int64_t start) {
    return floorHalf(byte - start);
}

bool isHighByte(std::int64_t byte, std::int64_t start) {
    return (byte - start) % 2 == 0;
}

namespace {

// placeOf's arithmetic, written into a location that starts as
// ModbusLocation{}. Where the stream keeps its conversion, it is written in
// place: returned and copied, the location is stored field by field and
// loaded back 16 bytes at a time, a store-forwarding stall on every address.
void setPlace(ModbusLocation &location, const PlcAddress &address, const ModbusSettings &settings) {
    const AreaShape &shape = areaShape(address.area);
    location.table = shape.table;
    const std::int64_t byte = address.byte;
    if (!shape.memory) {
        if (shape.table == ModbusTable::InputRegister) {
            location.offset = byte / 2;
            location.count = static_cast<std::uint8_t>(shape.bytes / 2);
        } else {
            location.offset = 8 * byte + (shape.bytes == 0 ? address.bit : 0);
            location.count = shape.bytes == 0 ? 1 : 8;
        }
        return;
    }
    const std::int64_t start = settings.start;
    location.offset = settings.holdOffset + vRegisterOffset(byte, start);
    if (shape.bytes >= 2) {
        location.count = static_cast<std::uint8_t>(shape.bytes / 2);
        return;
    }
    const bool high = isHighByte(byte, start);
    location.half = high ? ByteHalf::High : ByteHalf::Low;
    if (shape.bytes == 0) {
        location.bit = static_cast<std::uint8_t>(address.bit + (high ? 8 : 0));
    }
}

// Every warning about an address at `location`.
Warnings warningsAt(const PlcAddress &address, const ModbusLocation &location,
                    const ModbusSettings &settings) {
    const std::int64_t last = location.offset + location.count - 1;
    const FamilyLimits limits = familyLimits(settings.family);
    const AreaShape &shape = areaShape(address.area);
    Warnings warnings;
    bool beyondFamily = false;
    if (shape.memory) {
        beyondFamily = last > limits.lastHoldingOffset;
        const std::int64_t words = settings.holdWords.value_or(0);
        warnings.set(static_cast<std::size_t>(Warning::BeyondHoldArea),
                     settings.holdWords && last - settings.holdOffset >= words);
    } else if (shape.table == ModbusTable::InputRegister) {
        beyondFamily = address.byte + 2LL * (location.count - 1) > limits.lastAnalogByte;
    } else {
        beyondFamily = address.byte > limits.lastBitByte;
    }
    warnings.set(static_cast<std::size_t>(Warning::BeyondFamilyLimit), beyondFamily);
    warnings.set(static_cast<std::size_t>(Warning::SixDigitOnly), last >= 9999);
    warnings.set(static_cast<std::size_t>(Warning::BelowStart),
                 shape.memory && address.byte < settings.start);
    warnings.set(static_cast<std::size_t>(Warning::BeyondProtocolRange), last > kLastProtocolAddress);
    return warnings;
}

} // namespace

ModbusLocation placeOf(const PlcAddress &address, const ModbusSettings &settings) {
    ModbusLocation location;
    setPlace(location, address, settings);
    return location;
}

namespace {

ModbusLocation placeSpanning(const PlcAddress &address, const ModbusSettings &settings,
                             std::uint8_t registers) {
    ModbusLocation location = placeOf(address, settings);
    if (registers != 0) {
        location.count = registers;
    }
    location.warnings = warningsAt(address, location, settings);
    return location;
}

// V and AIW are the S7-200s' own; IW, ID, M and DB the S7-1200/1500's.
bool areaInFamily(PlcArea area, CpuFamily family) {
    switch (area) {
    case PlcArea::I:
    case PlcArea::Q:
    case PlcArea::IB:
    case PlcArea::QB:
        return true;
    case PlcArea::AIW:
    case PlcArea::VBit:
    case PlcArea::VB:
    case PlcArea::VW:
    case PlcArea::VD:
        return !isTia(family);
    default:
        return isTia(family);
    }
}

// Why an address has no place of its own in the registers, before the arithmetic.
std::optional<Failure> unplaceable(const PlcAddress &address, const ModbusSettings &settings) {
    if (!areaInFamily(address.area, settings.family)) {
        return Failure::OtherFamily;
    }
    const AreaShape &shape = areaShape(address.area);
    if (shape.table == ModbusTable::InputRegister) {
        return address.byte % 2 != 0 ? std::optional(Failure::OddAnalogInput) : std::nullopt;
    }
    if (!shape.memory) {
        return std::nullopt;
    }
    if (!hasHoldArea(settings)) {
        return Failure::NoHoldArea;
    }
    if (*shape.memory != settings.memory ||
        (settings.memory == HeldMemory::DB && address.block != settings.block)) {
        return Failure::OutsideHoldArea;
    }
    if (shape.bytes >= 2 && !isHighByte(address.byte, settings.start)) {
        return Failure::WordStraddles;
    }
    return std::nullopt;
}

} // namespace

ModbusLocation placeWithWarnings(const PlcAddress &address, const ModbusSettings &settings) {
    return placeSpanning(address, settings, 0);
}

Result<ModbusLocation> locateSpan(const PlcAddress &address, const ModbusSettings &settings,
                                  std::uint8_t registers) {
    if (const auto failure = unplaceable(address, settings)) {
        return *failure;
    }
    const ModbusLocation location = placeSpanning(address, settings, registers);
    if (has(location.warnings, Warning::BeyondProtocolRange)) {
        return Failure::BeyondProtocolRange;
    }
    return location;
}

Result<ModbusLocation> locate(const PlcAddress &address, const ModbusSettings &settings) {
    return locateSpan(address, settings, 0);
}

namespace {

// The word and bit areas of each holding memory.
struct HeldAreas {
    PlcArea word;
    PlcArea bit;
};
HeldAreas heldAreas(HeldMemory memory) {
    switch (memory) {
    case HeldMemory::V:
        return {PlcArea::VW, PlcArea::VBit};
    case HeldMemory::M:
        return {PlcArea::MW, PlcArea::MBit};
    case HeldMemory::DB:
        break;
    }
    return {PlcArea::DBW, PlcArea::DBX};
}

PlcOutcome plcOfReference(const ModbusReference &reference, const ModbusSettings &settings) {
    const std::uint64_t offset = reference.offset;
    switch (reference.table) {
    case ModbusTable::Coil:
    case ModbusTable::DiscreteInput:
        return plcFound(PlcAddress{reference.table == ModbusTable::Coil ? PlcArea::Q : PlcArea::I,
                                   static_cast<std::uint32_t>(offset / 8),
                                   static_cast<std::uint8_t>(offset % 8)});
    case ModbusTable::InputRegister:
        return plcFound(PlcAddress{isTia(settings.family) ? PlcArea::IW : PlcArea::AIW,
                                   static_cast<std::uint32_t>(2 * offset), 0});
    case ModbusTable::HoldingRegister:
        break;
    }
    if (!hasHoldArea(settings)) {
        return plcFailed(Failure::NoHoldArea);
    }
    if (offset < settings.holdOffset) {
        return plcFailed(Failure::BelowHoldOffset);
    }
    const HeldAreas areas = heldAreas(settings.memory);
    const std::uint64_t word = settings.start + 2 * (offset - settings.holdOffset);
    if (!reference.bit) {
        if (word > kMax32) {
            return plcFailed(Failure::NumberTooLarge);
        }
        return plcFound(PlcAddress{areas.word, static_cast<std::uint32_t>(word), 0, settings.block});
    }
    const bool high = *reference.bit >= 8;
    const std::uint64_t byte = high ? word : word + 1;
    if (byte > kMax32) {
        return plcFailed(Failure::NumberTooLarge);
    }
    return plcFound(PlcAddress{areas.bit, static_cast<std::uint32_t>(byte),
                               static_cast<std::uint8_t>(*reference.bit - (high ? 8 : 0)), settings.block});
}

} // namespace

Result<PlcAddress> plcAddressOf(const ModbusReference &reference, const ModbusSettings &settings) {
    return resultOf(plcOfReference(reference, settings));
}

namespace {

// The PLC address a text names, either way round: a reference starts with a
// digit or a table's name, a PLC address with its area.
PlcOutcome plcAddressIn(const AddressText &typed, const ModbusSettings &settings) {
    const bool tia = isTia(settings.family);
    const char first = typed.text.front();
    // TIA Portal marks an address with % and a name with quotes.
    const bool marked = first == '%' || (tia && (first == '"' || first == '#'));
    if (!marked && (typed.letters.empty() || tableNamed(typed.letters))) {
        const RefOutcome reference = referenceOutcomeOf(typed);
        if (!reference.ok) {
            return plcFailed(reference.failure);
        }
        return plcOfReference(reference.value, settings);
    }
    if (tia) {
        const auto parsed = parseTiaAddress(typed.text);
        if (const auto *failure = failureOf(parsed)) {
            return plcFailed(*failure);
        }
        return plcFound(std::get<PlcAddress>(parsed));
    }
    return plcOutcomeOf(typed);
}

} // namespace

// Every address of a long stream comes through here: the inner parsers give
// Outcomes, and the result is made where it is kept. It is the one object
// returned, so that GCC builds it in the caller's place; a copy would load
// back whole what was just stored in pieces, a stall on every address.
Result<AddressConversion> convertAddress(std::string_view text, const ModbusSettings &settings) {
    Result<AddressConversion> result = Failure::EmptyText;
    const AddressText typed = splitLetters(text);
    if (typed.text.empty()) {
        return result;
    }
    const PlcOutcome plc = plcAddressIn(typed, settings);
    if (!plc.ok) {
        // Folded only when the text fails as it is, so that the stream pays nothing for it.
        const auto folded = foldWideForms(text);
        result = folded ? convertAddress(*folded, settings) : plc.failure;
        return result;
    }
    if (const auto failure = unplaceable(plc.value, settings)) {
        result = *failure;
        return result;
    }
    auto &[address, location] = result.emplace<AddressConversion>();
    address = plc.value;
    setPlace(location, address, settings);
    location.warnings = warningsAt(address, location, settings);
    if (has(location.warnings, Warning::BeyondProtocolRange)) {
        result = Failure::BeyondProtocolRange;
    }
    return result;
}

Result<PlcAddress> advance(const PlcAddress &address, std::uint32_t steps) {
    PlcAddress next = address;
    std::uint64_t byte = address.byte;
    const AreaShape &shape = areaShape(address.area);
    if (shape.bytes == 0) {
        const std::uint64_t bits = 8 * byte + address.bit + steps;
        byte = bits / 8;
        next.bit = static_cast<std::uint8_t>(bits % 8);
    } else {
        byte += std::uint64_t{shape.bytes} * steps;
    }
    if (byte > kMax32) {
        return Failure::NumberTooLarge;
    }
    next.byte = static_cast<std::uint32_t>(byte);
    return next;
}

namespace {

// The same memory's area of `bytes` bytes: VB for a VW, MW for an MD.
PlcArea sizedArea(HeldMemory memory, std::uint8_t bytes) {
    constexpr PlcArea kAreas[3][3] = {{PlcArea::VB, PlcArea::VW, PlcArea::VD},
                                      {PlcArea::MB, PlcArea::MW, PlcArea::MD},
                                      {PlcArea::DBB, PlcArea::DBW, PlcArea::DBD}};
    return kAreas[static_cast<int>(memory)][bytes == 1 ? 0 : bytes == 2 ? 1 : 2];
}

} // namespace

std::array<PlcAddress, 2> bytesOfWord(const PlcAddress &word) {
    const PlcArea byteArea = sizedArea(areaShape(word.area).memory.value_or(HeldMemory::V), 1);
    return {PlcAddress{byteArea, word.byte, 0, word.block},
            PlcAddress{byteArea, word.byte + 1, 0, word.block}};
}

std::vector<PlcAddress> partsOf(const PlcAddress &address) {
    const AreaShape &shape = areaShape(address.area);
    if (!shape.memory) {
        return {};
    }
    if (shape.bytes == 2 && address.byte < kMax32) {
        const auto bytes = bytesOfWord(address);
        return {bytes.begin(), bytes.end()};
    }
    if (shape.bytes == 4 && address.byte <= kMax32 - 2) {
        const PlcArea word = sizedArea(*shape.memory, 2);
        return {PlcAddress{word, address.byte, 0, address.block},
                PlcAddress{word, address.byte + 2, 0, address.block}};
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
    const auto value = readAddressNumber(text);
    if (!value) {
        return Failure::Malformed;
    }
    if (*value > kMax32) {
        return Failure::NumberTooLarge;
    }
    return static_cast<std::uint32_t>(*value);
}

bool hasHoldArea(const ModbusSettings &settings) {
    return !isTia(settings.family) || settings.memory != HeldMemory::V;
}

ModbusSettings withHoldArea(ModbusSettings settings, const HoldArea &area) {
    settings.memory = area.memory;
    settings.block = area.block;
    settings.start = area.start;
    settings.holdWords = area.words;
    return settings;
}

std::string holdAreaText(const ModbusSettings &settings) {
    if (!isTia(settings.family)) {
        return "VB" + std::to_string(settings.start);
    }
    if (!hasHoldArea(settings)) {
        return {};
    }
    return plcText(PlcAddress{sizedArea(settings.memory, 2), settings.start, 0, settings.block},
                   settings.family);
}

std::string referenceTextAt(ModbusTable table, std::int64_t offset) {
    ModbusLocation location;
    location.table = table;
    location.offset = offset;
    if (const auto five = reference5(location)) {
        return referenceText(*five, 5);
    }
    if (const auto six = reference6(location)) {
        return referenceText(*six, 6);
    }
    return {};
}

std::string holdPointerText(const ModbusSettings &settings) {
    if (!isTia(settings.family) || !settings.holdWords || !hasHoldArea(settings)) {
        return {};
    }
    const PlcAddress first{settings.memory == HeldMemory::DB ? PlcArea::DBX : PlcArea::MBit, settings.start,
                           0, settings.block};
    return "P#" + plcText(first, CpuFamily::Smart) + " WORD " + std::to_string(*settings.holdWords);
}

namespace {

// The words of one element of MB_HOLD_REG's pointer: P#M100.0 WORD 100.
std::optional<std::uint32_t> wordsPerElement(std::string_view type) {
    for (const auto &[name, words] :
         std::initializer_list<std::pair<std::string_view, std::uint32_t>>{{"word", 1},
                                                                           {"int", 1},
                                                                           {"uint", 1},
                                                                           {"dword", 2},
                                                                           {"dint", 2},
                                                                           {"udint", 2},
                                                                           {"real", 2},
                                                                           {"lreal", 4},
                                                                           {"lint", 4},
                                                                           {"ulint", 4},
                                                                           {"lword", 4}}) {
        if (equalsIgnoringCase(type, name)) {
            return words;
        }
    }
    return std::nullopt;
}

// P#DB10.DBX0.0 WORD 100, blanks between the three parts.
Result<HoldArea> pointerArea(std::string_view text) {
    text = trimBlanks(text.substr(2));
    const auto firstBlank = text.find_first_of(" \t");
    if (firstBlank == std::string_view::npos) {
        return Failure::Malformed;
    }
    const auto start = parseTiaAddress(text.substr(0, firstBlank));
    const auto *bit = std::get_if<PlcAddress>(&start);
    const std::string_view rest = trimBlanks(text.substr(firstBlank));
    const auto secondBlank = rest.find_first_of(" \t");
    if (bit == nullptr || secondBlank == std::string_view::npos ||
        (bit->area != PlcArea::MBit && bit->area != PlcArea::DBX) || bit->bit != 0) {
        return failureOf(start) != nullptr && *failureOf(start) != Failure::UnknownArea ? *failureOf(start)
                                                                                        : Failure::Malformed;
    }
    const auto perElement = wordsPerElement(rest.substr(0, secondBlank));
    const auto count = readAddressNumber(trimBlanks(rest.substr(secondBlank)));
    if (!perElement || !count || *count == 0) {
        return Failure::Malformed;
    }
    if (*count * *perElement > kMax32) {
        return Failure::NumberTooLarge;
    }
    return HoldArea{areaShape(bit->area).memory.value_or(HeldMemory::M), bit->block, bit->byte,
                    static_cast<std::uint32_t>(*count * *perElement)};
}

} // namespace

Result<HoldArea> parseHoldArea(std::string_view text, CpuFamily family) {
    if (!isTia(family)) {
        const auto start = parseStartAddress(text);
        if (const auto *failure = failureOf(start)) {
            return *failure;
        }
        return HoldArea{HeldMemory::V, 0, std::get<std::uint32_t>(start), std::nullopt};
    }
    text = trimBlanks(text);
    if (text.empty()) {
        return Failure::EmptyText;
    }
    if (text.size() > 2 && lowerAscii(text[0]) == 'p' && text[1] == '#') {
        return pointerArea(text);
    }
    const auto first = parseTiaAddress(text);
    if (const auto *failure = failureOf(first)) {
        return *failure;
    }
    const PlcAddress word = std::get<PlcAddress>(first);
    const AreaShape &shape = areaShape(word.area);
    if (!shape.memory || (shape.bytes == 0 && word.bit != 0)) {
        return Failure::Malformed;
    }
    return HoldArea{*shape.memory, word.block, word.byte, std::nullopt};
}

} // namespace tarnovel
