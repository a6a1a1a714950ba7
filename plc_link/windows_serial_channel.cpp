// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plc_link/windows_serial_channel.h"

#include "plc_link/connection_failure.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

namespace tarnovel::plc {
namespace {

// Microsoft Windows opens COM10 and above only by their device path; the
// path serves COM1 too.
std::string serialDevicePath(const std::string &device) {
    const bool comPort = device.size() > 3 && (device[0] | 0x20) == 'c' && (device[1] | 0x20) == 'o' &&
                         (device[2] | 0x20) == 'm' &&
                         device.find_first_not_of("0123456789", 3) == std::string::npos;
    return comPort ? "\\\\.\\" + device : device;
}

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EBUSY;
    default:
        return EIO;
    }
}

class WindowsSerialChannel final : public ByteChannel {
  public:
    explicit WindowsSerialChannel(HANDLE port) : m_port(port) {}
    ~WindowsSerialChannel() override { CloseHandle(m_port); }
    WindowsSerialChannel(const WindowsSerialChannel &) = delete;
    WindowsSerialChannel &operator=(const WindowsSerialChannel &) = delete;

    int send(std::span<const std::uint8_t> bytes) override {
        DWORD wrote = 0;
        if (!WriteFile(m_port, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) ||
            wrote != bytes.size()) {
            return errnoOf(GetLastError());
        }
        return 0;
    }

    // Reads never wait (see openWindowsSerial); the port is looked at every
    // 2 ms, the time of two characters at 9600 baud. A read that waits with
    // the port's own timeouts runs to its full time under Wine.
    Received receive(Deadline deadline, std::size_t most) override {
        std::vector<std::uint8_t> bytes(std::min(most, kLongestRead));
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(m_port, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
                return {{}, errnoOf(GetLastError())};
            }
            if (got > 0) {
                bytes.resize(got);
                return {std::move(bytes), 0};
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return {{}, ETIMEDOUT};
            }
            Sleep(2);
        }
    }

    int startAfresh() override {
        PurgeComm(m_port, PURGE_RXCLEAR);
        return 0;
    }

    std::size_t discardWaiting() override {
        std::size_t dropped = 0;
        std::uint8_t bytes[kLongestRead];
        for (int reads = 0; reads < 64; ++reads) {
            DWORD got = 0;
            if (!ReadFile(m_port, bytes, sizeof bytes, &got, nullptr) || got == 0) {
                break;
            }
            dropped += got;
        }
        return dropped;
    }

  private:
    HANDLE m_port;
};

} // namespace

LinkResult<std::unique_ptr<ByteChannel>> openWindowsSerial(const RtuTarget &target) {
    const HANDLE port = CreateFileA(serialDevicePath(target.device).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        return connectionFailure(errnoOf(GetLastError()));
    }
    DCB line{};
    line.DCBlength = sizeof line;
    GetCommState(port, &line);
    line.BaudRate = static_cast<DWORD>(target.baud);
    line.ByteSize = static_cast<BYTE>(target.dataBits);
    line.StopBits = target.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    line.Parity = target.parity == 'N' ? NOPARITY : target.parity == 'O' ? ODDPARITY : EVENPARITY;
    line.fParity = target.parity != 'N';
    line.fBinary = TRUE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fAbortOnError = FALSE;
    if (!SetCommState(port, &line)) {
        const DWORD error = GetLastError();
        CloseHandle(port);
        return LinkFailure{LinkError::Other, error == ERROR_INVALID_PARAMETER ? EINVAL : EIO};
    }
    // A read returns at once with what has arrived, nothing included.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = 1000;
    if (!SetCommTimeouts(port, &timeouts)) {
        CloseHandle(port);
        return LinkFailure{LinkError::Other, EIO};
    }
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return std::unique_ptr<ByteChannel>(std::make_unique<WindowsSerialChannel>(port));
}

} // namespace tarnovel::plc
