# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# How tarnovel links on Linux, for it and for the probe that times its
# start: the first window's code only, no library it does not call, and
# its symbols lent to the 点表 module it loads later.
function(tarnovel_program_links target)
  target_link_libraries(${target} PRIVATE windows_core)
  target_link_options(${target} PRIVATE LINKER:--as-needed)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()
