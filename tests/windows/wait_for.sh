# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the Wine tests. Every wait is bounded: wait_for N COMMAND...
# tries the command N times, 0.25 s apart.
wait_for() {
    local tries="$1"
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.25
    done
    return 1
}
