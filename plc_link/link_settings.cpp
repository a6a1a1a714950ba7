// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/link_settings.h"

namespace tarnovel::plc {

namespace {

bool isPort(const std::string &text, int lowest) {
    return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos &&
           std::stoi(text) >= lowest && std::stoi(text) <= 65535;
}

} // namespace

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
    if (target.host.empty() || !isPort(target.port, 1)) {
        return std::nullopt;
    }
    return target;
}

std::optional<TcpTarget> parseListenTarget(const std::string &text) {
    // Loopback unless a host is written out: a simulator is not for the plant's network by chance.
    if (isPort(text, 0)) {
        return TcpTarget{"127.0.0.1", text};
    }
    TcpTarget target;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || text.compare(close + 1, 1, ":") != 0) {
            return std::nullopt;
        }
        target = {text.substr(1, close - 1), text.substr(close + 2)};
    } else if (const auto colon = text.find(':');
               colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
        target = {text.substr(0, colon), text.substr(colon + 1)};
    }
    if (target.host.empty() || !isPort(target.port, 0)) {
        return std::nullopt;
    }
    return target;
}

} // namespace tarnovel::plc
