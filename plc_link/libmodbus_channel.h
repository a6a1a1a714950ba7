// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/byte_channel.h"
#include "plc_link/cancel_token.h"
#include "plc_link/link_failure.h"
#include "plc_link/link_settings.h"

#include <memory>

namespace tarnovel::plc {

// A connection made by libmodbus: TCP everywhere, and serial lines where
// they are file descriptors. A TCP connect, and a later one made afresh,
// ends as Stopped soon after `cancel` is set.
LinkResult<std::unique_ptr<ByteChannel>> openLibmodbusChannel(const LinkSettings &settings,
                                                              const CancelToken *cancel = nullptr);

} // namespace tarnovel::plc
