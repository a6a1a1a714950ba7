# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-compiles for 64-bit Microsoft Windows with Debian's mingw-w64. The
# posix-thread compilers are named explicitly: the default alternative is
# the win32 thread model, which lacks std::thread in GCC 12.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNOVEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNOVEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNOVEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNOVEL_MINGW_TRIPLE}-windres)

# Dependencies built for Windows live in TARNOVEL_WINDOWS_PREFIX; the
# host's own libraries must never be picked up.
set(CMAKE_FIND_ROOT_PATH /usr/${TARNOVEL_MINGW_TRIPLE} $ENV{TARNOVEL_WINDOWS_PREFIX} ${TARNOVEL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
