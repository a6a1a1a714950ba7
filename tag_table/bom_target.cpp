// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_table/bom_target.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarnovel::tag_table {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Thirty-two bytes at a time: every byte of a long stream passes here.
bool hasNonAscii(std::string_view bytes) {
    std::uint64_t bits = 0;
    std::size_t i = 0;
    for (; i + 32 <= bytes.size(); i += 32) {
        std::uint64_t words[4];
        std::memcpy(words, bytes.data() + i, sizeof words);
        bits |= words[0] | words[1] | words[2] | words[3];
    }
    for (; i < bytes.size(); ++i) {
        bits |= static_cast<unsigned char>(bytes[i]);
    }
    return (bits & 0x8080808080808080U) != 0;
}

} // namespace

bool BomTarget::write(std::string_view bytes) {
    // Behind a BOM no byte can look garbled.
    if (!m_nonAscii && !m_hasBom) {
        m_nonAscii = hasNonAscii(bytes);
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
