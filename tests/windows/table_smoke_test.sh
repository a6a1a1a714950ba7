#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows tarnovel.exe opens a tag table named on its command line, as
# "Open with" starts it, under Wine on Xvfb: find the 点表 window, select
# every row, copy them through the clipboard and check them. A second
# tarnovel.exe with another table hands it to the first and ends.
# Usage: table_smoke_test.sh WINE-RUN TARNOVEL.EXE
set -euo pipefail
wine_run="$1"
program="$2"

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

# A Chinese name and header, as an engineer's export has them.
table="$work/泵站点表.csv"
printf '\xef\xbb\xbf名称,地址\r\n电机1运行,Q1.5\r\n液位,AIW4\r\n备用,XYZ\r\n' >"$table"
caption="点表 — 泵站点表.csv"

# Wine reaches the Linux file system as drive Z:.
"$wine_run" "$program" "Z:$table" >"$work/out.log" 2>&1 &
pid=$!
# Two minutes: Wine's first window on a new X server can take long on a
# busy machine. What the program printed says why when none came.
wait_for 480 xdotool search --onlyvisible --name "$caption" ||
    { echo "no window captioned $caption; tarnovel.exe said:" >&2; cat "$work/out.log" >&2; exit 1; }
window="$(xdotool search --onlyvisible --name "$caption" | head -n 1)"
# No window manager runs here: give the window the focus directly, once the
# table is read and its view has the focus.
sleep 2
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5
[ -n "${SMOKE_SHOTS:-}" ] && import -window root "$SMOKE_SHOTS/table.png"
xdotool key --delay 100 ctrl+a ctrl+c
copied=""
for _ in $(seq 40); do
    copied="$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)"
    [ -n "$copied" ] && break
    sleep 0.25
done
echo "Copied from the window:"
echo "$copied"

# The live columns follow the results: each row's type, nothing read yet.
expected_rows=(
    $'名称\t地址\tPLC 地址\tModbus 区\t5位地址\t6位地址\t协议地址\t协议地址(十六进制)\t数量\t位\t字节\t功能码\t提示\t类型\t数值\t时间\t读取错误'
    $'电机1运行\tQ1.5\tQ1.5\t线圈\t00014\t000014\t13\t0x000D\t1\t\t\t读 01 / 写 05、15\t\tBOOL\t\t\t'
    $'液位\tAIW4\tAIW4\t输入寄存器\t30003\t300003\t2\t0x0002\t1\t\t\t读 04\t\tINT\t\t\t'
)
status=0
[ "$(printf '%s\n' "$copied" | wc -l)" -eq 4 ] || { echo "expected the headings and three rows" >&2; status=1; }
for row in "${expected_rows[@]}"; do
    grep -qxF "$row" <<<"$copied" || { echo "missing row: $row" >&2; status=1; }
done
grep -q $'^备用\tXYZ\t.*无法识别的地址区' <<<"$copied" || { echo "the refused row lacks its reason" >&2; status=1; }

second="$work/第二.csv"
printf '地址\r\nVW100\r\n' >"$second"
if timeout 120 "$wine_run" "$program" "Z:$second" >"$work/second.log" 2>&1; then
    wait_for 120 xdotool search --onlyvisible --name "点表 — 第二.csv" ||
        { echo "the running tarnovel.exe showed no window for the table handed to it" >&2; status=1; }
    kill -0 "$pid" 2>/dev/null || { echo "the first tarnovel.exe ended" >&2; status=1; }
else
    echo "a second tarnovel.exe with a table did not end at once:" >&2
    cat "$work/second.log" >&2
    status=1
fi
exit "$status"
