// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/link_settings.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnovel::plc {

// The options that name a link, spelt alike by tarnovel-cli read and the windows.
inline constexpr std::array<std::string_view, 8> kLinkOptions = {
    "--tcp", "--rtu", "--baud", "--parity", "--data-bits", "--stop-bits", "--unit", "--timeout"};

bool isLinkOption(std::string_view name);

// One option as given: its name, such as "--baud", and its value as typed.
struct GivenOption {
    std::string name;
    std::string value;
};

// Why the link options cannot be taken.
enum class LinkOptionsFailure {
    None,          // every option was taken
    UnknownOption, // a name that is none of kLinkOptions
    BadValue,      // a value its option does not take: a port past 65535, a baud rate libmodbus lacks
    BothTargets,   // --tcp and --rtu together
    SerialWithTcp, // --baud, --parity, --data-bits or --stop-bits with --tcp
    NoTarget       // --unit, --timeout or a serial option without --tcp or --rtu
};

struct LinkOptions {
    std::optional<LinkSettings> link; // with --tcp or --rtu, when nothing failed
    LinkOptionsFailure failure = LinkOptionsFailure::None;
    std::size_t at = 0; // the option in error: its place among those given
};

// Which end of the link the options are for: a master connects to --tcp
// HOST[:PORT]; a slave (the simulator) listens on --tcp [HOST:]PORT and
// takes no --timeout.
enum class LinkSide { Master, Slave };

// The link that the options name. An option not given takes its default,
// and a later one its earlier one's place. The values are judged in the
// order given, then how the options go together.
LinkOptions parseLinkOptions(const std::vector<GivenOption> &given, LinkSide side = LinkSide::Master);

} // namespace tarnovel::plc
