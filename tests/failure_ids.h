// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/failure.h"
#include "conversion/window_rows.h"

#include <string_view>

// Short stable names for failures, so that tables of cases read as text.
namespace tarnovel {

inline std::string_view failureId(Failure failure) {
    switch (failure) {
    case Failure::EmptyText:
        return "empty";
    case Failure::UnknownArea:
        return "unknown-area";
    case Failure::UnmappedArea:
        return "unmapped-area";
    case Failure::Malformed:
        return "malformed";
    case Failure::UnmappedIoWord:
        return "unmapped-io-word";
    case Failure::ShortForm:
        return "short-form";
    case Failure::TableNumberJoined:
        return "table-number-joined";
    case Failure::MissingBit:
        return "missing-bit";
    case Failure::BitAboveSeven:
        return "bit-above-7";
    case Failure::OddAnalogInput:
        return "odd-aiw";
    case Failure::WordStraddles:
        return "word-straddles";
    case Failure::NumberTooLarge:
        return "number-too-large";
    case Failure::ReferenceLength:
        return "reference-length";
    case Failure::ReferenceZero:
        return "reference-zero";
    case Failure::ReferenceOutside:
        return "reference-outside";
    case Failure::BitSuffixAbove15:
        return "bit-suffix-above-15";
    case Failure::BitSuffixNotHolding:
        return "bit-suffix-not-holding";
    case Failure::BeyondProtocolRange:
        return "beyond-protocol-range";
    case Failure::TypeDoesNotFit:
        return "type-does-not-fit";
    case Failure::SymbolicName:
        return "symbolic-name";
    case Failure::OtherFamily:
        return "other-family";
    case Failure::OutputWord:
        return "output-word";
    case Failure::PeripheralArea:
        return "peripheral-area";
    case Failure::NoHoldArea:
        return "no-hold-area";
    case Failure::OutsideHoldArea:
        return "outside-hold-area";
    case Failure::BelowHoldOffset:
        return "below-hold-offset";
    case Failure::TypeNotInFamily:
        return "type-not-in-family";
    }
    return "unknown";
}

inline std::string_view inputFailureId(InputFailure failure) {
    switch (failure) {
    case InputFailure::EmptyAddress:
        return "empty-address";
    case InputFailure::EmptyStart:
        return "empty-start";
    case InputFailure::WrongAddress:
        return "wrong-address";
    case InputFailure::AddressNotNumber:
        return "address-not-number";
    case InputFailure::StartNotNumber:
        return "start-not-number";
    case InputFailure::AddressOutOfRange:
        return "address-out-of-range";
    case InputFailure::StartOutOfRange:
        break;
    }
    return "start-out-of-range";
}

} // namespace tarnovel
