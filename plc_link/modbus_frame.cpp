// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/modbus_frame.h"

namespace tarnovel::plc {
namespace {

constexpr std::size_t kMbapBytes = 7;
constexpr std::uint8_t kExceptionFlag = 0x80;

std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8U | bytes[at + 1]);
}

LinkFailure mismatch(LinkError error, int received, int expected) {
    return {error, 0, received, expected};
}

LinkFailure exceptionFailure(std::uint8_t code) {
    switch (code) {
    case 1:
        return {LinkError::IllegalFunction, 0, code};
    case 2:
        return {LinkError::IllegalAddress, 0, code};
    case 3:
        return {LinkError::IllegalValue, 0, code};
    case 4:
        return {LinkError::DeviceFailure, 0, code};
    default:
        return {LinkError::OtherException, 0, code};
    }
}

// The PDU from its function code on, perhaps not all there yet: the same
// checks for both framings. `pduStart` is where it starts in the reply.
std::variant<NeedBytes, ReplyData, LinkFailure>
checkPdu(const ReadFrame &sent, std::span<const std::uint8_t> pdu, std::size_t pduStart) {
    if (pdu.empty()) {
        return NeedBytes{pduStart + 2};
    }
    if (pdu[0] == (sent.function | kExceptionFlag)) {
        if (pdu.size() < 2) {
            return NeedBytes{pduStart + 2};
        }
        return exceptionFailure(pdu[1]);
    }
    if (pdu[0] != sent.function) {
        return mismatch(LinkError::WrongFunction, pdu[0], sent.function);
    }
    if (pdu.size() < 2) {
        return NeedBytes{pduStart + 2};
    }
    if (pdu[1] != sent.dataBytes()) {
        return mismatch(LinkError::WrongByteCount, pdu[1], static_cast<int>(sent.dataBytes()));
    }
    if (pdu.size() < 2 + sent.dataBytes()) {
        return NeedBytes{pduStart + 2 + sent.dataBytes()};
    }
    return ReplyData{{pdu.begin() + 2, pdu.begin() + 2 + static_cast<std::ptrdiff_t>(sent.dataBytes())}};
}

std::variant<NeedBytes, ReplyData, LinkFailure> checkTcp(const ReadFrame &sent,
                                                         std::span<const std::uint8_t> received) {
    if (received.size() < kMbapBytes) {
        return NeedBytes{kMbapBytes};
    }
    if (word(received, 0) != sent.transaction) {
        return mismatch(LinkError::WrongTransaction, word(received, 0), sent.transaction);
    }
    if (word(received, 2) != 0) {
        return mismatch(LinkError::NotModbus, word(received, 2), 0);
    }
    if (received[6] != sent.unit) {
        return mismatch(LinkError::WrongUnit, received[6], sent.unit);
    }
    auto checked = checkPdu(sent, received.subspan(kMbapBytes), kMbapBytes);
    if (received.size() == kMbapBytes) {
        return checked;
    }
    const bool exception = received[kMbapBytes] == (sent.function | kExceptionFlag);
    if (!exception && std::holds_alternative<LinkFailure>(checked)) {
        return checked;
    }
    // The length counts the unit and the PDU. It must frame exactly what the
    // PDU says of itself, or the next reply would be read from the wrong place.
    const int length = word(received, 4);
    const int framed = 1 + (exception ? 2 : 2 + static_cast<int>(sent.dataBytes()));
    if (length != framed) {
        return mismatch(LinkError::WrongLength, length, framed);
    }
    return checked;
}

std::variant<NeedBytes, ReplyData, LinkFailure> checkRtu(const ReadFrame &sent,
                                                         std::span<const std::uint8_t> received) {
    if (received.size() < 3) {
        return NeedBytes{3};
    }
    // A frame's end follows from its function code and byte count; only a
    // whole frame with a good CRC says who sent it.
    const std::uint8_t function = received[1];
    std::size_t frameBytes = 0;
    if ((function & kExceptionFlag) != 0 && (function & ~kExceptionFlag) >= 1 &&
        (function & ~kExceptionFlag) <= 4) {
        frameBytes = 5;
    } else if (function >= 1 && function <= 4) {
        if (received[0] == sent.unit && function == sent.function && received[2] != sent.dataBytes()) {
            return mismatch(LinkError::WrongByteCount, received[2], static_cast<int>(sent.dataBytes()));
        }
        frameBytes = 5U + received[2];
    } else {
        return mismatch(LinkError::WrongFunction, function, sent.function);
    }
    if (received.size() < frameBytes) {
        return NeedBytes{frameBytes};
    }
    const auto frame = received.first(frameBytes);
    const std::uint16_t crc = static_cast<std::uint16_t>(frame[frameBytes - 1] << 8U | frame[frameBytes - 2]);
    if (crc16(frame.first(frameBytes - 2)) != crc) {
        return LinkFailure{LinkError::BadChecksum};
    }
    if (frame[0] != sent.unit) {
        return mismatch(LinkError::WrongUnit, frame[0], sent.unit);
    }
    return checkPdu(sent, frame.subspan(1, frameBytes - 3), 1);
}

} // namespace

std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? static_cast<std::uint16_t>(crc >> 1U ^ 0xA001U)
                                  : static_cast<std::uint16_t>(crc >> 1U);
        }
    }
    return crc;
}

std::vector<std::uint8_t> encodeRequest(const ReadFrame &frame) {
    const auto high = [](std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8U); };
    const auto low = [](std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFFU); };
    const std::vector<std::uint8_t> pdu = {frame.unit,        frame.function,    high(frame.offset),
                                           low(frame.offset), high(frame.count), low(frame.count)};
    if (frame.framing == Framing::Tcp) {
        std::vector<std::uint8_t> adu = {
            high(frame.transaction), low(frame.transaction), 0, 0, 0, static_cast<std::uint8_t>(pdu.size())};
        adu.insert(adu.end(), pdu.begin(), pdu.end());
        return adu;
    }
    std::vector<std::uint8_t> adu = pdu;
    const std::uint16_t crc = crc16(adu);
    adu.push_back(low(crc)); // the CRC goes low byte first
    adu.push_back(high(crc));
    return adu;
}

std::variant<NeedBytes, ReplyData, LinkFailure> checkReply(const ReadFrame &sent,
                                                           std::span<const std::uint8_t> received) {
    return sent.framing == Framing::Tcp ? checkTcp(sent, received) : checkRtu(sent, received);
}

} // namespace tarnovel::plc
