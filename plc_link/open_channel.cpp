// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/open_channel.h"

#include "plc_link/libmodbus_channel.h"
#include "plc_link/windows_serial_channel.h"

namespace tarnovel::plc {

LinkResult<std::unique_ptr<ByteChannel>> openChannel(const LinkSettings &settings,
                                                     const CancelToken *cancel) {
#ifdef _WIN32
    // libmodbus keeps a COM port's handle to itself.
    if (const auto *rtu = std::get_if<RtuTarget>(&settings.target)) {
        return openWindowsSerial(*rtu);
    }
#endif
    return openLibmodbusChannel(settings, cancel);
}

} // namespace tarnovel::plc
