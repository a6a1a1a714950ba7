# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# How tarnovel links on Linux, for it and for the probe that times its
# start: the first window's code only, and no library it does not call.
# The 点表 module it loads later carries its own copy of the code both use
# and binds to it: the program exports nothing, so no global is shared
# between the two (AddressSanitizer would call such a global an ODR
# violation, and rightly: the module's code would mix both copies).
function(tarnovel_program_links target)
  target_link_libraries(${target} PRIVATE windows_core)
  target_link_options(${target} PRIVATE LINKER:--as-needed)
endfunction()
