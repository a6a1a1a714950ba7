// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tag_table/output_buffer.h"

#include <string>
#include <string_view>

namespace tarnovel::tag_table {

// CSV bytes on their way to `target`. Excel on Chinese Windows reads a CSV
// file without a UTF-8 BOM as GBK, so with `bom` one goes in front, unless
// the bytes start with their own (a table that had one keeps it); either
// way it notes whether they end up as Excel would show garbled.
class BomTarget final : public ByteTarget {
  public:
    BomTarget(ByteTarget &target, bool bom) : m_target(target), m_bom(bom) {}

    bool write(std::string_view bytes) override;
    bool flush() override;

    // Non-ASCII bytes went out, and no BOM before them.
    bool garbledInExcel() const { return m_started && !m_hasBom && m_nonAscii; }

  private:
    // Decides on the BOM once the first three bytes, or all there are, are known.
    bool start();

    ByteTarget &m_target;
    bool m_bom;
    bool m_started = false;
    bool m_hasBom = false;
    bool m_nonAscii = false;
    std::string m_head; // the first bytes, held until the BOM is decided
};

} // namespace tarnovel::tag_table
