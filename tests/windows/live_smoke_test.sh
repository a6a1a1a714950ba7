#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows tarnovel.exe, started as a desktop shortcut would with a table
# and --tcp, watches the Linux test slave over TCP under Wine on Xvfb: the
# rows copied from the 点表 window carry the slave's values, and the slave
# was sent function codes 01 to 04 only.
# Usage: live_smoke_test.sh WINE-RUN TARNOVEL.EXE PLC-TEST-SLAVE
set -euo pipefail
wine_run="$1"
program="$2"
slave="$3"

# shellcheck source=tests/windows/wait_for.sh
source "$(dirname "$0")/wait_for.sh"

work="$(mktemp -d)"
pid=""
xvfb=""
slave_pid=""
cleanup() {
    local p
    for p in $pid $xvfb $slave_pid; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work/xvfb.log" || { echo "Xvfb did not start" >&2; exit 1; }

# The slave serves until its input closes: a pipe this script holds open.
mkfifo "$work/slave.in"
"$slave" <"$work/slave.in" >"$work/slave.out" 2>&1 &
slave_pid=$!
exec 3>"$work/slave.in"
wait_for 40 grep -q '^127\.0\.0\.1:' "$work/slave.out" || { echo "the slave did not start" >&2; exit 1; }
address="$(head -n 1 "$work/slave.out")"

table="$work/现场点表.csv"
printf '名称,地址\r\n流量,VD100\r\n偏差,VD104\r\n计数,VW0\r\n电机1运行,Q1.5\r\n' >"$table"
caption="点表 — 现场点表.csv"
"$wine_run" "$program" "Z:$table" --tcp "$address" >"$work/out.log" 2>&1 &
pid=$!
wait_for 480 xdotool search --onlyvisible --name "$caption" ||
    { echo "no window captioned $caption; tarnovel.exe said:" >&2; cat "$work/out.log" >&2; exit 1; }
window="$(xdotool search --onlyvisible --name "$caption" | head -n 1)"

# Each row ends with its type, value, time and read error; the watch may
# need a few rounds under Wine before every value is in. A VD without a
# type shows both of its readings.
live_columns() {
    awk -F '\t' '$1 == "流量" || $1 == "偏差" || $1 == "计数" || $1 == "电机1运行" {
        printf "%s|%s|%s|%s\n", $1, $(NF-3), $(NF-2), ($(NF-1) != "" && $NF == "") ? "timed" : "missing"
    }'
}
expected=$'流量||DINT 1120403456, REAL 100|timed\n偏差||DINT -100, REAL nan|timed\n计数|INT|4660|timed\n电机1运行|BOOL|1|timed'
shown=""
for _ in $(seq 60); do
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --delay 100 ctrl+a ctrl+c
    sleep 0.5
    shown="$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' | live_columns || true)"
    [ "$shown" = "$expected" ] && break
    sleep 1
done
[ -n "${SMOKE_SHOTS:-}" ] && import -window root "$SMOKE_SHOTS/table_live.png"
echo "The live columns copied from the window:"
echo "$shown"
status=0
[ "$shown" = "$expected" ] || { echo "expected:"$'\n'"$expected" >&2; status=1; }

kill "$pid" 2>/dev/null || true
exec 3>&-
wait "$slave_pid" || true
slave_pid=""
requests="$(tail -n 1 "$work/slave.out")"
echo "The slave was sent: $requests"
[[ "$requests" =~ ^01\ [1-9][0-9]*\ 02\ 0\ 03\ [1-9][0-9]*\ 04\ 0\ other\ 0$ ]] ||
    { echo "expected reads by 01 and 03 only" >&2; status=1; }
exit "$status"
