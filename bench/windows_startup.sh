#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Launch to mapped window under Wine on Xvfb: the Windows tarnovel.exe
# against a bare static Qt exe with the same controls, Chinese texts and
# fonts, started alternately in one run. Reports medians and their ratio.
# Usage: windows_startup.sh WINE-RUN TARNOVEL.EXE BARE_WINDOW_PROBE.EXE [ROUNDS]
set -euo pipefail
wine_run="$1"
tarnovel="$2"
probe="$3"
rounds="${4:-7}"
caption="Kestrune—V位地址区"

display=":$((200 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY="$display"
for _ in $(seq 40); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.25; done

# Milliseconds from launch until the window is mapped; at most 60 s.
launch_to_map() {
    local started now pid
    started=$(date +%s%N)
    "$wine_run" "$@" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 3000); do
        if xdotool search --onlyvisible --name "$caption" >/dev/null 2>&1; then
            now=$(date +%s%N)
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            timeout 30 "${WINESERVER:-/usr/lib/wine/wineserver}" -w 2>/dev/null || true
            echo $(((now - started) / 1000000))
            return 0
        fi
        sleep 0.02
    done
    echo "no window mapped within 60 s: $*" >&2
    exit 1
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"; }

# One start of each first: the prefix and the file cache warm for both.
launch_to_map "$tarnovel" >/dev/null
launch_to_map "$probe" stay >/dev/null
tarnovel_times=()
bare_times=()
for _ in $(seq "$rounds"); do
    tarnovel_times+=("$(launch_to_map "$tarnovel")")
    bare_times+=("$(launch_to_map "$probe" stay)")
done
t=$(median "${tarnovel_times[@]}")
b=$(median "${bare_times[@]}")
echo "launch to map under Wine, median of $rounds: tarnovel.exe $t ms (${tarnovel_times[*]}), bare Qt exe $b ms (${bare_times[*]})"
awk -v t="$t" -v b="$b" 'BEGIN { printf "ratio %.2f (goal <= 1.10)\n", t / b }'
