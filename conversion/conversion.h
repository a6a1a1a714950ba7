#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

// Turns a typed PLC address into eight rows of PLC and Modbus addresses.
namespace tarnovel {

enum class AreaKind { VBit, VWord, IBit, QBit };

inline constexpr std::size_t kRowCount = 8;

// Kept per conversion window for its whole life. Index 0 is row 1.
struct AreaState {
    std::array<float, kRowCount> plc{};
    std::array<float, kRowCount> modbus{};
    std::array<float, kRowCount> bit{};
    float offset = 0.0F;
};

// Row 1's PLC text stays empty: row 1's PLC cell is the input field itself.
struct AddressRow {
    std::string plc;
    std::string modbus;

    friend bool operator==(const AddressRow &, const AddressRow &) = default;
};

using ConversionTable = std::array<AddressRow, kRowCount>;

// Either the eight rows or a message for the user; never both.
class ConversionOutcome {
  public:
    static ConversionOutcome fromTable(ConversionTable table) { return ConversionOutcome(std::move(table)); }
    static ConversionOutcome fromMessage(std::string_view message) {
        return ConversionOutcome(std::string(message));
    }

    bool isTable() const { return std::holds_alternative<ConversionTable>(m_value); }
    const ConversionTable &table() const { return std::get<ConversionTable>(m_value); }
    const std::string &message() const { return std::get<std::string>(m_value); }

  private:
    explicit ConversionOutcome(std::variant<ConversionTable, std::string> value)
        : m_value(std::move(value)) {}

    std::variant<ConversionTable, std::string> m_value;
};

// Message texts shown to the user.
namespace messages {
inline constexpr std::string_view kEnterIAddress = "请输入I地址 !";
inline constexpr std::string_view kEnterQAddress = "请输入Q地址 !";
inline constexpr std::string_view kEnterVAddress = "请输入V地址 !";
inline constexpr std::string_view kEnterStartAddress = "请输入通讯起始地址 !";
inline constexpr std::string_view kWrongAddress = "输 入 地 址 错 误 !";
inline constexpr std::string_view kAddressNotNumber = "地址只能由数字和小数点组成 !";
inline constexpr std::string_view kStartNotNumber = "通讯起始地址必须是数字 !";
inline constexpr std::string_view kAddressOutOfRange = "地址超出可计算范围 !";
inline constexpr std::string_view kStartOutOfRange = "通讯起始地址超出可计算范围 !";
} // namespace messages

// Where a float still holds every row exactly. Bit addresses stop at byte
// 2^19, beyond which one-decimal stepping skips bits; words and start
// addresses stop at 2^24, the last integer a float holds; a V bit result
// keeps its two decimals below register 2^17.
inline constexpr double kBitByteLimit = 524288.0;
inline constexpr double kWordLimit = 16777216.0;
inline constexpr double kVBitResultLimit = 131072.0;

// The bit address after x: bit 7 rolls over to bit 0 of the next byte.
float nextBitAddress(float x);

// (x - intPart(x)) * 10: the bit part of a byte.bit address as a number.
float bitNumber(float x);

// The register base for communication start address s: 40000 - intPart(s / 2).
float registerOffset(double startAddress);

ConversionOutcome generateBitRows(AreaKind kind, std::string_view inputText, AreaState &state);
ConversionOutcome generateWordRows(std::string_view vText, std::string_view startText, AreaState &state);
ConversionOutcome generateVBitRows(std::string_view vText, std::string_view startText, AreaState &state);

// The Generate action of the window for `kind`; I and Q have no start address.
ConversionOutcome generateRows(AreaKind kind, std::string_view addressText, std::string_view startText,
                               AreaState &state);

} // namespace tarnovel
