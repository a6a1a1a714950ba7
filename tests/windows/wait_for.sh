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

# start_xvfb LOG: an X server on a display of its own for this test; sets
# DISPLAY, and xvfb to its pid for the test's cleanup. False when it does
# not answer.
start_xvfb() {
    local display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$1" 2>&1 &
    xvfb=$!
    export DISPLAY="$display"
    wait_for 40 xdpyinfo
}
