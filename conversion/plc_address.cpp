// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/plc_address.h"

namespace tarnovel {

AreaShape areaShape(PlcArea area) {
    using T = ModbusTable;
    switch (area) {
    case PlcArea::I:
        return {T::DiscreteInput, 0, std::nullopt};
    case PlcArea::Q:
        return {T::Coil, 0, std::nullopt};
    case PlcArea::IB:
        return {T::DiscreteInput, 1, std::nullopt};
    case PlcArea::QB:
        return {T::Coil, 1, std::nullopt};
    case PlcArea::AIW:
    case PlcArea::IW:
        return {T::InputRegister, 2, std::nullopt};
    case PlcArea::ID:
        return {T::InputRegister, 4, std::nullopt};
    case PlcArea::VBit:
        return {T::HoldingRegister, 0, HeldMemory::V};
    case PlcArea::VB:
        return {T::HoldingRegister, 1, HeldMemory::V};
    case PlcArea::VW:
        return {T::HoldingRegister, 2, HeldMemory::V};
    case PlcArea::VD:
        return {T::HoldingRegister, 4, HeldMemory::V};
    case PlcArea::MBit:
        return {T::HoldingRegister, 0, HeldMemory::M};
    case PlcArea::MB:
        return {T::HoldingRegister, 1, HeldMemory::M};
    case PlcArea::MW:
        return {T::HoldingRegister, 2, HeldMemory::M};
    case PlcArea::MD:
        return {T::HoldingRegister, 4, HeldMemory::M};
    case PlcArea::DBX:
        return {T::HoldingRegister, 0, HeldMemory::DB};
    case PlcArea::DBB:
        return {T::HoldingRegister, 1, HeldMemory::DB};
    case PlcArea::DBW:
        return {T::HoldingRegister, 2, HeldMemory::DB};
    case PlcArea::DBD:
        break;
    }
    return {T::HoldingRegister, 4, HeldMemory::DB};
}

} // namespace tarnovel
