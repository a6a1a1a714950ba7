#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The installer under Wine, in a prefix of its own: a silent install for the
# current user, the installed tarnovel-cli.exe converts VW100, and the
# uninstaller leaves nothing of Tarnovel behind.
# Usage: installer_test.sh WINE-RUN SETUP.EXE PREFIX
set -euo pipefail
wine_run="$1"
setup="$2"
export TARNOVEL_WINEPREFIX="$3"
export WINEPREFIX="$3"
rm -rf "$WINEPREFIX"
wineserver=/usr/lib/wine/wineserver

# Wine's own processes of this prefix end within the bound.
settle() { timeout 120 "$wineserver" -w; }

timeout 300 "$wine_run" "$setup" /S
settle
user_dir="$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Tarnovel 2>/dev/null | head -n 1)"
[ -n "$user_dir" ] || { echo "nothing installed under the user's Programs folder" >&2; exit 1; }
start_menu="$(dirname "$(dirname "$(dirname "$user_dir")")")/Roaming/Microsoft/Windows/Start Menu/Programs/Tarnovel"
for file in tarnovel.exe tarnovel-cli.exe README.txt LICENSE.txt uninstall.exe; do
    [ -f "$user_dir/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
[ -f "$start_menu/Tarnovel.lnk" ] || { echo "no Start-menu entry in $start_menu" >&2; exit 1; }

converted="$(timeout 120 "$wine_run" "$user_dir/tarnovel-cli.exe" --format csv VW100 | tr -d '\r' | tail -n 1)"
echo "Installed tarnovel-cli.exe: $converted"
[ "$converted" = "VW100,VW100,holding register,40051,400051,50,0x0032,1,,,03,06 16,," ] ||
    { echo "unexpected conversion" >&2; exit 1; }

timeout 300 "$wine_run" "$user_dir/uninstall.exe" /S
settle
# The uninstaller runs from a copy in the temporary folder, which ends on its own.
for _ in $(seq 40); do
    [ -e "$user_dir" ] || break
    sleep 0.25
done
left="$( { [ -e "$user_dir" ] && find "$user_dir"; [ -e "$start_menu" ] && find "$start_menu"; } || true)"
[ -z "$left" ] || { echo "left behind after uninstall:" >&2; echo "$left" >&2; exit 1; }
if timeout 60 "$wine_run" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnovel' >/dev/null 2>&1; then
    echo "the uninstall key is still in the registry" >&2
    exit 1
fi
echo "Installed, converted and uninstalled; nothing left behind."
