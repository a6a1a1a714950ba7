// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/link_settings.h"

namespace tarnovel::plc {

std::optional<TcpTarget> parseTcpTarget(const std::string &text) {
    TcpTarget target;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        target.host = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':' || rest.size() == 1) {
                return std::nullopt;
            }
            target.port = rest.substr(1);
        }
    } else if (const auto colon = text.find(':');
               colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        target.host = text.substr(0, colon);
        target.port = text.substr(colon + 1);
    } else {
        target.host = text; // a bare IPv6 address, or a host without a port
    }
    const bool portIsNumber = !target.port.empty() && target.port.size() <= 5 &&
                              target.port.find_first_not_of("0123456789") == std::string::npos &&
                              std::stoi(target.port) >= 1 && std::stoi(target.port) <= 65535;
    if (target.host.empty() || !portIsNumber) {
        return std::nullopt;
    }
    return target;
}

} // namespace tarnovel::plc
