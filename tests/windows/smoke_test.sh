#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows tarnovel.exe as a user meets it, under Wine on Xvfb: find the
# V bit window, type 100.0, generate, copy the table through the clipboard,
# check its rows, close the window and check the exit status.
# Usage: smoke_test.sh WINE-RUN TARNOVEL.EXE
set -euo pipefail
wine_run="$1"
program="$2"
caption="Kestrune—V位地址区"

# shellcheck source=tests/windows/wait_for.sh
source "$(dirname "$0")/wait_for.sh"

work="$(mktemp -d)"
pid=""
xvfb=""
cleanup() {
    local p
    for p in $pid $xvfb; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work/xvfb.log" || { echo "Xvfb did not start" >&2; exit 1; }

"$wine_run" "$program" >"$work/out.log" 2>&1 &
pid=$!
# Two minutes: Wine's first window on a new X server can take long on a
# busy machine. What the program printed says why when none came.
wait_for 480 xdotool search --onlyvisible --name "$caption" ||
    { echo "no window captioned $caption; tarnovel.exe said:" >&2; cat "$work/out.log" >&2; exit 1; }
window="$(xdotool search --onlyvisible --name "$caption" | head -n 1)"
# No window manager runs here: give the window the focus directly, once it
# has settled.
sleep 1
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5

# The focus starts in the address field; Tab leads to the start field, then Generate.
# Wine doubles the very first text typed on a new X server: type a warm-up
# digit and clear the field before the real address.
xdotool type --delay 50 "1"
sleep 0.3
xdotool key --delay 50 End shift+Home Delete
xdotool type --delay 50 "100.0"
[ -n "${SMOKE_SHOTS:-}" ] && import -window root "$SMOKE_SHOTS/typed.png"
xdotool key --delay 100 Tab Tab space
sleep 0.5
[ -n "${SMOKE_SHOTS:-}" ] && import -window root "$SMOKE_SHOTS/generated.png"
xdotool key --delay 100 shift+Tab shift+Tab ctrl+shift+c
copied=""
for _ in $(seq 40); do
    copied="$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)"
    [ -n "$copied" ] && break
    sleep 0.25
done
echo "Copied from the window:"
echo "$copied"

expected_rows=(
    $'100.0\t40051.08' $'100.1\t40051.09' $'100.2\t40051.10' $'100.3\t40051.11'
    $'100.4\t40051.12' $'100.5\t40051.13' $'100.6\t40051.14' $'100.7\t40051.15'
)
status=0
[ "$(printf '%s\n' "$copied" | wc -l)" -eq 9 ] || { echo "expected a header and eight rows" >&2; status=1; }
for row in "${expected_rows[@]}"; do
    grep -qxF "$row" <<<"$copied" || { echo "missing row: $row" >&2; status=1; }
done

# Alt+F4, as a user closes it: Wine turns it into the window's close.
xdotool key alt+F4
exited=1
for _ in $(seq 80); do
    if ! kill -0 "$pid" 2>/dev/null; then
        exited=0
        break
    fi
    sleep 0.25
done
[ "$exited" -eq 0 ] || { echo "tarnovel.exe did not exit after its window closed" >&2; exit 1; }
wait "$pid" && code=0 || code=$?
pid=""
echo "tarnovel.exe exited with status $code"
[ "$code" -eq 0 ] || status=1
exit "$status"
