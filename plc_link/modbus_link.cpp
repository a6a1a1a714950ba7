// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/modbus_link.h"

#include "plc_link/byte_channel.h"
#include "plc_link/connection_failure.h"
#include "plc_link/modbus_frame.h"
#include "plc_link/open_channel.h"

#include <algorithm>
#include <cerrno>

namespace tarnovel::plc {
namespace {

// Each read brings at least one byte, and no reply is longer than 260.
constexpr int kMostReads = 300;

// How often a wait for a reply looks whether a stop was requested.
constexpr auto kStopLook = std::chrono::milliseconds(20);

bool isException(LinkError error) {
    return error == LinkError::IllegalFunction || error == LinkError::IllegalAddress ||
           error == LinkError::IllegalValue || error == LinkError::DeviceFailure ||
           error == LinkError::OtherException;
}

} // namespace

ModbusLink::ModbusLink(std::unique_ptr<ByteChannel> channel, const LinkSettings &settings,
                       const CancelToken *cancel)
    : m_channel(std::move(channel)), m_settings(settings), m_cancel(cancel) {}

ModbusLink::~ModbusLink() = default;

LinkResult<std::unique_ptr<ModbusLink>> ModbusLink::open(const LinkSettings &settings,
                                                         const CancelToken *cancel) {
    auto channel = openChannel(settings, cancel);
    if (auto *failure = std::get_if<LinkFailure>(&channel)) {
        return *failure;
    }
    return std::unique_ptr<ModbusLink>(
        new ModbusLink(std::move(std::get<std::unique_ptr<ByteChannel>>(channel)), settings, cancel));
}

LinkResult<std::vector<std::uint8_t>> ModbusLink::transact(ReadFrame frame) {
    const bool tcp = std::holds_alternative<TcpTarget>(m_settings.target);
    // After a reply left unread or half read, a serial line is flushed and
    // a TCP stream made anew.
    if (m_stale) {
        if (const int error = m_channel->startAfresh(); error != 0) {
            return connectionFailure(error);
        }
        m_stale = false;
    }
    // What came after the last reply (a gateway's padding, a late echo)
    // would be read as the start of this one.
    m_strayBytes += m_channel->discardWaiting();
    frame.framing = tcp ? Framing::Tcp : Framing::Rtu;
    frame.transaction = ++m_transaction;
    frame.unit = static_cast<std::uint8_t>(m_settings.unit);
    const Deadline deadline = std::chrono::steady_clock::now() + m_settings.timeout;
    if (const int error = m_channel->send(encodeRequest(frame)); error != 0) {
        m_stale = true;
        return connectionFailure(error);
    }
    std::vector<std::uint8_t> received;
    for (int reads = 0; reads < kMostReads;) {
        auto checked = checkReply(frame, received);
        if (auto *data = std::get_if<ReplyData>(&checked)) {
            return std::move(data->bytes);
        }
        if (auto *failure = std::get_if<LinkFailure>(&checked)) {
            m_stale = !isException(failure->error);
            return *failure;
        }
        // No more than the reply needs: a serial read then returns as soon
        // as it has them, and nothing of a later frame is taken.
        const std::size_t need = std::get<NeedBytes>(checked).total - received.size();
        const Deadline look = std::min(deadline, std::chrono::steady_clock::now() + kStopLook);
        Received more = m_channel->receive(look, need);
        if (m_cancel != nullptr && m_cancel->cancelled()) {
            m_stale = true;
            return LinkFailure{LinkError::Stopped};
        }
        if (more.error == ETIMEDOUT && look < deadline) {
            continue;
        }
        ++reads;
        if (more.error != 0) {
            m_stale = true;
            if (more.error == ETIMEDOUT) {
                return LinkFailure{received.empty() ? LinkError::Timeout : LinkError::IncompleteReply};
            }
            return connectionFailure(more.error);
        }
        received.insert(received.end(), more.bytes.begin(), more.bytes.end());
    }
    m_stale = true;
    return LinkFailure{LinkError::IncompleteReply};
}

LinkResult<std::vector<std::uint8_t>> ModbusLink::readBits(ModbusTable table, std::uint32_t offset,
                                                           std::uint32_t count) {
    auto data = transact({.function = functionCodes(table).read,
                          .offset = static_cast<std::uint16_t>(offset),
                          .count = static_cast<std::uint16_t>(count)});
    if (auto *failure = std::get_if<LinkFailure>(&data)) {
        return *failure;
    }
    const auto &bytes = std::get<std::vector<std::uint8_t>>(data);
    std::vector<std::uint8_t> bits(count);
    for (std::uint32_t bit = 0; bit < count; ++bit) {
        bits[bit] = static_cast<std::uint8_t>(bytes[bit / 8] >> (bit % 8) & 1U);
    }
    return bits;
}

LinkResult<std::vector<std::uint16_t>> ModbusLink::readRegisters(ModbusTable table, std::uint32_t offset,
                                                                 std::uint32_t count) {
    auto data = transact({.function = functionCodes(table).read,
                          .offset = static_cast<std::uint16_t>(offset),
                          .count = static_cast<std::uint16_t>(count)});
    if (auto *failure = std::get_if<LinkFailure>(&data)) {
        return *failure;
    }
    const auto &bytes = std::get<std::vector<std::uint8_t>>(data);
    std::vector<std::uint16_t> registers(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        registers[k] = static_cast<std::uint16_t>(bytes[2 * k] << 8U | bytes[2 * k + 1]);
    }
    return registers;
}

} // namespace tarnovel::plc
