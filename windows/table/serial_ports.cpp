// SPDX-FileCopyrightText: 2026 The Tarnovel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/table/serial_ports.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QSerialPortInfo>
#endif

#include <algorithm>

namespace tarnovel {

QStringList presentSerialPorts() {
    QStringList ports;
#ifdef _WIN32
    // This build has no Qt Serial Port: the ports are read from the device
    // map the system keeps, as Qt Serial Port itself does. Its value names
    // hold backslashes, which QSettings cannot read.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        for (DWORD index = 0; index < 1024; ++index) {
            wchar_t name[256];
            DWORD nameLength = 256;
            wchar_t data[64] = {};
            DWORD dataBytes = sizeof data - sizeof(wchar_t); // room for the end that may be missing
            DWORD type = 0;
            const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                              reinterpret_cast<BYTE *>(data), &dataBytes);
            if (result == ERROR_NO_MORE_ITEMS) {
                break;
            }
            if (result == ERROR_SUCCESS && type == REG_SZ) {
                ports << QString::fromWCharArray(data);
            }
        }
        RegCloseKey(key);
    }
#else
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts()) {
        ports << port.systemLocation();
    }
#endif
    ports.removeAll(QString());
    ports.removeDuplicates();
    // COM2 before COM10.
    std::sort(ports.begin(), ports.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return ports;
}

} // namespace tarnovel
