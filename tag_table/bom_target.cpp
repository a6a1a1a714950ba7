// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/bom_target.h"

#include <algorithm>

namespace tarnovel::tag_table {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

} // namespace

bool BomTarget::write(std::string_view bytes) {
    if (!m_nonAscii) {
        m_nonAscii = std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
    }
    if (m_started) {
        return m_target.write(bytes);
    }
    const std::size_t taken = std::min(bytes.size(), kBom.size() - m_head.size());
    m_head.append(bytes.substr(0, taken));
    if (m_head.size() < kBom.size()) {
        return true;
    }
    return start() && (taken == bytes.size() || m_target.write(bytes.substr(taken)));
}

bool BomTarget::flush() {
    // Nothing written yet: the BOM waits for the first bytes.
    return (m_started || m_head.empty() || start()) && m_target.flush();
}

bool BomTarget::start() {
    m_started = true;
    m_hasBom = m_head == kBom;
    if (m_bom && !m_hasBom) {
        m_hasBom = true;
        m_head.insert(0, kBom);
    }
    return m_head.empty() || m_target.write(m_head);
}

} // namespace tarnovel::tag_table
