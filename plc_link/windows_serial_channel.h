// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#ifdef _WIN32
#include "plc_link/byte_channel.h"
#include "plc_link/link_failure.h"
#include "plc_link/link_settings.h"

#include <memory>

namespace tarnovel::plc {

// A COM port opened with the Win32 API: libmodbus keeps its handle to itself,
// and a reply's wait must be bounded as a whole.
LinkResult<std::unique_ptr<ByteChannel>> openWindowsSerial(const RtuTarget &target);

} // namespace tarnovel::plc
#endif
