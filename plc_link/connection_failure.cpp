// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/connection_failure.h"

#include <cerrno>

namespace tarnovel::plc {

LinkFailure connectionFailure(int error) {
    switch (error) {
    case ECONNREFUSED:
        return {LinkError::ConnectionRefused, error};
    case EHOSTUNREACH:
    case ENETUNREACH:
#ifdef EHOSTDOWN // not in Microsoft Windows' C runtime
    case EHOSTDOWN:
#endif
    case EADDRNOTAVAIL:
        return {LinkError::HostUnreachable, error};
    case ETIMEDOUT:
    case EINPROGRESS:
        return {LinkError::Timeout, error};
    case ECONNRESET:
    case EPIPE:
        return {LinkError::ConnectionClosed, error};
    case ECANCELED:
        return {LinkError::Stopped, error};
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return {LinkError::DeviceMissing, error};
    case EBUSY:
    case EACCES:
    case EPERM:
        return {LinkError::DeviceBusy, error};
    default:
        return {LinkError::Other, error};
    }
}

} // namespace tarnovel::plc
