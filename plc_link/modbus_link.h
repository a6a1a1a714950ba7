// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "conversion/address_model.h"
#include "plc_link/cancel_token.h"
#include "plc_link/link_failure.h"
#include "plc_link/link_settings.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarnovel::plc {

class ByteChannel;
struct ReadFrame;

// A Modbus master that can only read: it sends function codes 01 to 04 and
// nothing else, as no write call exists here. Each request, from sending to
// the last byte of its reply, ends within the timeout, and a reply is taken
// only when it answers this request from this unit.
class ModbusLink {
  public:
    // A wait for a reply ends at once when `cancel` is cancelled; it must
    // outlive the link.
    static LinkResult<std::unique_ptr<ModbusLink>> open(const LinkSettings &settings,
                                                        const CancelToken *cancel = nullptr);
    ~ModbusLink();
    ModbusLink(const ModbusLink &) = delete;
    ModbusLink &operator=(const ModbusLink &) = delete;

    // Coils (01) or discrete inputs (02), one byte 0 or 1 per bit.
    LinkResult<std::vector<std::uint8_t>> readBits(ModbusTable table, std::uint32_t offset,
                                                   std::uint32_t count);
    // Holding (03) or input (04) registers.
    LinkResult<std::vector<std::uint16_t>> readRegisters(ModbusTable table, std::uint32_t offset,
                                                         std::uint32_t count);

    // Bytes that had arrived before a request was sent, and were dropped.
    std::size_t strayBytes() const { return m_strayBytes; }

  private:
    ModbusLink(std::unique_ptr<ByteChannel> channel, const LinkSettings &settings, const CancelToken *cancel);
    // The reply's data bytes.
    LinkResult<std::vector<std::uint8_t>> transact(ReadFrame frame);

    std::unique_ptr<ByteChannel> m_channel;
    LinkSettings m_settings;
    std::uint16_t m_transaction = 0;
    const CancelToken *m_cancel;
    bool m_stale = false; // a reply was left unread or half read
    std::size_t m_strayBytes = 0;
};

} // namespace tarnovel::plc
