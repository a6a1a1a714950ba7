// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "plc_link/byte_channel.h"
#include "plc_link/cancel_token.h"
#include "plc_link/link_failure.h"
#include "plc_link/link_settings.h"

#include <memory>

namespace tarnovel::plc {

// Connects within the settings' timeout, by the backend the target needs.
LinkResult<std::unique_ptr<ByteChannel>> openChannel(const LinkSettings &settings,
                                                     const CancelToken *cancel = nullptr);

} // namespace tarnovel::plc
