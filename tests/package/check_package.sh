#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root, checks that every installed
# file is there and valid, and starts the installed program under Xvfb until
# its first window is on the display.
set -euo pipefail
deb="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

id=org.example.Tarnovel
for file in usr/bin/tarnovel usr/bin/tarnovel-cli "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/icons/hicolor/48x48/apps/$id.png"; do
    if [ ! -s "$root/$file" ]; then
        echo "package check: $file is missing" >&2
        exit 1
    fi
done
converted="$("$root/usr/bin/tarnovel-cli" --format csv VW100 | tail -n 1)"
if [ "$converted" != $'VW100,VW100,holding register,40051,400051,50,0x0032,1,,,03,06 16,,\r' ]; then
    echo "package check: the installed tarnovel-cli converted VW100 to: $converted" >&2
    exit 1
fi
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null

export PROGRAM="$root/usr/bin/tarnovel"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$PROGRAM" 2>/dev/null &
    pid=$!
    for _ in $(seq 100); do
        if xwininfo -root -tree 2>/dev/null | grep -q "Kestrune—V位地址区"; then
            kill "$pid"
            exit 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "package check: the installed tarnovel ended before showing a window" >&2
            exit 1
        fi
        sleep 0.1
    done
    kill "$pid"
    echo "package check: no window of the installed tarnovel appeared within 10 seconds" >&2
    exit 1'
echo "package check: $(basename "$deb") installs every file and starts on a display"
