// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/link_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace tarnovel::plc {
namespace {

constexpr std::array<std::string_view, 4> kSerialOptions = {"--baud", "--parity", "--data-bits",
                                                            "--stop-bits"};

// Blanks around the number and a plus sign are taken, as a person types them.
std::optional<int> numberIn(std::string_view text, int lowest, int highest) {
    constexpr std::string_view kBlanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-') {
            return std::nullopt;
        }
    }
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < lowest || number > highest) {
        return std::nullopt;
    }
    return number;
}

// The options given so far, each value in its place.
struct TakenOptions {
    TcpTarget tcp;
    RtuTarget rtu;
    LinkSettings link;
    LinkSide side = LinkSide::Master;

    // False when `option` does not take `value`.
    bool take(std::string_view option, const std::string &value);
};

bool TakenOptions::take(std::string_view option, const std::string &value) {
    std::optional<int> number;
    if (option == "--tcp") {
        const auto target = side == LinkSide::Slave ? parseListenTarget(value) : parseTcpTarget(value);
        tcp = target.value_or(tcp);
        return target.has_value();
    }
    if (option == "--rtu") {
        rtu.device = value;
        return !value.empty();
    }
    if (option == "--parity") {
        const char parity =
            value.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))) : '?';
        rtu.parity = parity;
        return parity == 'N' || parity == 'E' || parity == 'O';
    }
    if (option == "--baud") {
        number = numberIn(value, 1, std::numeric_limits<int>::max());
        if (!number || std::find(kBaudRates.begin(), kBaudRates.end(), *number) == kBaudRates.end()) {
            return false;
        }
        rtu.baud = *number;
    } else if (option == "--data-bits") {
        number = numberIn(value, 7, 8);
        rtu.dataBits = number.value_or(0);
    } else if (option == "--stop-bits") {
        number = numberIn(value, 1, 2);
        rtu.stopBits = number.value_or(0);
    } else if (option == "--unit") {
        number = numberIn(value, 0, kHighestUnit);
        link.unit = number.value_or(0);
    } else {
        number = numberIn(value, 1, kLongestTimeoutMs);
        link.timeout = std::chrono::milliseconds(number.value_or(0));
    }
    return number.has_value();
}

LinkOptions failed(LinkOptionsFailure failure, std::size_t at) {
    LinkOptions options;
    options.failure = failure;
    options.at = at;
    return options;
}

} // namespace

bool isLinkOption(std::string_view name) {
    return std::find(kLinkOptions.begin(), kLinkOptions.end(), name) != kLinkOptions.end();
}

LinkOptions parseLinkOptions(const std::vector<GivenOption> &given, LinkSide side) {
    TakenOptions taken;
    taken.side = side;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (!isLinkOption(given[i].name) || (side == LinkSide::Slave && given[i].name == "--timeout")) {
            return failed(LinkOptionsFailure::UnknownOption, i);
        }
        if (!taken.take(given[i].name, given[i].value)) {
            return failed(LinkOptionsFailure::BadValue, i);
        }
    }
    const auto first = [&given](auto named) {
        return static_cast<std::size_t>(
            std::find_if(given.begin(), given.end(),
                         [&named](const GivenOption &option) { return named(option.name); }) -
            given.begin());
    };
    const std::size_t tcp = first([](std::string_view name) { return name == "--tcp"; });
    const std::size_t rtu = first([](std::string_view name) { return name == "--rtu"; });
    const std::size_t serial = first([](std::string_view name) {
        return std::find(kSerialOptions.begin(), kSerialOptions.end(), name) != kSerialOptions.end();
    });
    const bool byTcp = tcp < given.size();
    const bool byRtu = rtu < given.size();
    if (byTcp && byRtu) {
        return failed(LinkOptionsFailure::BothTargets, tcp);
    }
    if (byTcp && serial < given.size()) {
        return failed(LinkOptionsFailure::SerialWithTcp, serial);
    }
    if (!byTcp && !byRtu && !given.empty()) {
        return failed(LinkOptionsFailure::NoTarget, 0);
    }
    LinkOptions options;
    if (byTcp || byRtu) {
        options.link = taken.link;
        if (byTcp) {
            options.link->target = taken.tcp;
        } else {
            options.link->target = taken.rtu;
        }
    }
    return options;
}

} // namespace tarnovel::plc
