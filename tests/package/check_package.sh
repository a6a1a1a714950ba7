#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package as a user gets it: lintian finds no error or
# warning, then the package is installed with apt (or unpacked into a scratch
# root where installing is not possible), every file is in place, the
# installed tarnovel-cli converts, the installed tarnovel maps its window
# under Xvfb, and the manual pages render.
set -euo pipefail
deb="$(realpath "$1")"

if ! findings="$(lintian --fail-on error,warning "$deb" 2>&1)"; then
    echo "$findings" >&2
    echo "package check: lintian reports errors or warnings" >&2
    exit 1
fi
findings="$(printf '%s\n' "$findings" | sed '/root privileges/d' | tr '\n' ' ')"
echo "package check: lintian: ${findings:-no error or warning}"

root=""
installed=no
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1 && ! dpkg-query -W tarnovel >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
    installed=yes
else
    root="$(mktemp -d)"
    dpkg-deb -x "$deb" "$root"
fi
cleanup() {
    if [ "$installed" = yes ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tarnovel >/dev/null
    fi
    [ -z "$root" ] || rm -rf "$root"
}
trap cleanup EXIT

id=org.example.Tarnovel
for file in usr/bin/tarnovel usr/bin/tarnovel-cli "usr/share/applications/$id.desktop" \
    "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$id.svg" \
    "usr/share/icons/hicolor/48x48/apps/$id.png" usr/share/doc/tarnovel/copyright \
    usr/share/doc/tarnovel/changelog.gz usr/share/doc/tarnovel/README.html usr/share/doc/tarnovel/使用说明.html usr/share/man/man1/tarnovel.1.gz \
    usr/share/man/man1/tarnovel-cli.1.gz; do
    if [ ! -s "$root/$file" ]; then
        echo "package check: $file is missing" >&2
        exit 1
    fi
done
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null

converted="$("$root/usr/bin/tarnovel-cli" --format csv VW100 | tail -n 1)"
if [ "$converted" != $'VW100,VW100,holding register,40051,400051,50,0x0032,1,,,03,06 16,,\r' ]; then
    echo "package check: the installed tarnovel-cli converted VW100 to: $converted" >&2
    exit 1
fi
for page in tarnovel tarnovel-cli; do
    if ! man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME"; then
        echo "package check: the manual page of $page does not render" >&2
        exit 1
    fi
done

# Starts the installed tarnovel with ARGS on a display of its own and waits,
# at most 10 s, for a window captioned CAPTION.
shows_window() {
    CAPTION="$1" PROGRAM="$root/usr/bin/tarnovel" xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        "$PROGRAM" "$@" 2>/dev/null &
        pid=$!
        for _ in $(seq 100); do
            if xwininfo -root -tree 2>/dev/null | grep -q "$CAPTION"; then
                kill "$pid"
                exit 0
            fi
            kill -0 "$pid" 2>/dev/null || exit 1
            sleep 0.1
        done
        kill "$pid"
        exit 1' bash "${@:2}"
}

if ! shows_window "Kestrune—V位地址区"; then
    echo "package check: no window of the installed tarnovel appeared within 10 seconds" >&2
    exit 1
fi

# A table opens in the 点表 window, which comes from its module in the library folder.
if ! ls "$root"/usr/lib/*/tarnovel/tarnovel-tables.so >/dev/null 2>&1; then
    echo "package check: the 点表 module is missing" >&2
    exit 1
fi
table="$(mktemp --suffix=.csv)"
printf '名称,地址\r\n泵,VW100\r\n' >"$table"
if ! shows_window "点表 — $(basename "$table")" "$table"; then
    rm -f "$table"
    echo "package check: the installed tarnovel showed no 点表 window within 10 seconds" >&2
    exit 1
fi
rm -f "$table"
echo "package check: $(basename "$deb") passes lintian, $([ "$installed" = yes ] && echo "installs with apt" || echo "unpacks"), converts, shows its window, opens a table from its module and shows its manual pages"
