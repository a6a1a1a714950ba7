#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2027 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows tarnovel-cli.exe serves a simulated PLC over TCP under Wine:
# the Linux tarnovel-cli reads back the values set, as the PLC lays them
# out, and the simulator stops when asked.
# Usage: serve_smoke_test.sh WINE-RUN TARNOVEL-CLI.EXE LINUX-TARNOVEL-CLI
set -euo pipefail
wine_run="$1"
program="$2"
reader="$3"

# shellcheck source=tests/windows/wait_for.sh
source "$(dirname "$0")/wait_for.sh"

work="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Port 0: the system chooses, and the simulator says which on standard error.
"$wine_run" "$program" serve --tcp 127.0.0.1:0 --set VD204=12.5:REAL --set VW100=-5 --set Q0.1=1 \
    --set AIW4=300 </dev/null >"$work/out.csv" 2>"$work/err.log" &
pid=$!
wait_for 480 grep -q 'listening on 127\.0\.0\.1:[0-9]' "$work/err.log" ||
    { echo "tarnovel-cli.exe serve did not start; it said:" >&2; cat "$work/err.log" >&2; exit 1; }
address="$(grep -o 'listening on 127\.0\.0\.1:[0-9]*' "$work/err.log" | head -n 1)"
address="${address#listening on }"
echo "tarnovel-cli.exe serves on $address"

status=0
read="$(timeout 60 "$reader" read --tcp "$address" --timeout 5000 --format csv --columns input,value \
    VD204:REAL 40103:REAL VW100 Q0.1 AIW4 VW102 | tr -d '\r')" || status=1
expected=$'input,value\nVD204:REAL,12.5\n40103:REAL,12.5\nVW100,-5\nQ0.1,1\nAIW4,300\nVW102,0'
echo "Read back:"
echo "$read"
[ "$read" = "$expected" ] || { echo "expected:"$'\n'"$expected" >&2; status=1; }

# Ctrl+C reaches a program under Wine only from its console: a stop is
# asked with SIGINT, then it is ended.
kill -INT "$pid" 2>/dev/null || true
wait_for 40 bash -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
echo "tarnovel-cli.exe said:"
tr -d '\r' <"$work/err.log"
head -n 1 "$work/out.csv" | tr -d '\r' | grep -qx 'time,client,function,reference,plc,count,value,answer' ||
    { echo "no header row on standard output" >&2; status=1; }
exit "$status"
