#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The zip and the installer under Wine, in a prefix of its own, on Xvfb:
# - the zip carries the notices, and the installer installs what the zip holds;
# - the installer's first page speaks Simplified Chinese;
# - a silent install adds the folder to the user's PATH once, beside the
#   entries there, and the installed tarnovel-cli.exe converts VW100;
# - while tarnovel.exe runs, a silent install or uninstall fails and changes
#   no file;
# - Tarnovel is offered in "Open with" for .csv and .xlsx, without taking
#   their default;
# - the registry's quiet uninstall exits with status 3 while Tarnovel runs;
#   when it has ended, it leaves nothing of Tarnovel but its settings, and
#   takes its folder out of the PATH and "Open with" again.
# Usage: installer_test.sh WINE-RUN SETUP.EXE PREFIX
# With INSTALLER_SHOT=FILE.png, the first page is saved there.
set -euo pipefail
wine_run="$1"
setup="$2"
zip="${setup%-setup.exe}-win64.zip"
export TARNOVEL_WINEPREFIX="$3"
export WINEPREFIX="$3"
# No Linux menu entries or desktop files for the shortcuts it makes.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
rm -rf "$WINEPREFIX"
wineserver=/usr/lib/wine/wineserver
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnovel'
settings_key='HKCU\Software\Tarnovel'
user_path='C:\Tools;%USERPROFILE%\bin'

fail() {
    echo "$*" >&2
    exit 1
}
# Wine's own processes of this prefix end within the bound.
settle() { timeout 120 "$wineserver" -w; }
# shellcheck source=tests/windows/wait_for.sh
source "$(dirname "$0")/wait_for.sh"
# reg_value KEY NAME: the value as reg query shows it, or nothing.
reg_value() {
    { timeout 60 "$wine_run" reg query "$1" /v "$2" 2>/dev/null || true; } |
        tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

# reg_default KEY: the key's default value, or nothing.
reg_default() {
    { timeout 60 "$wine_run" reg query "$1" /ve 2>/dev/null || true; } |
        tr -d '\r' | sed -n 's/^ *([A-Za-z]*) *REG_[A-Z_]* *//p'
}

work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
started=0
start_xvfb "$work/xvfb.log" || started=$?
pids+=("$xvfb")
[ "$started" -eq 0 ] || fail "Xvfb did not start"

unzip -q "$zip" -d "$work/zip"
(cd "$work/zip" && ls) >"$work/zipped"
[ -f "$work/zip/THIRD-PARTY-NOTICES.txt" ] || fail "the zip has no THIRD-PARTY-NOTICES.txt"
notices="$work/zip/THIRD-PARTY-NOTICES.txt"
for package in qt6-base qcustomplot fonts-dejavu libmodbus libcsv zlib minizip expat libxlsxwriter cli11 \
    nlohmann-json3 mingw-w64; do
    grep -q "^$package " "$notices" || fail "the notices lack $package"
done
# Each exe's list names what it links: the windows read and write workbooks too.
gui_list="$(sed -n '/^In tarnovel.exe/,/^In tarnovel-cli.exe/p' "$notices")"
for package in qt6-base libmodbus libcsv zlib minizip expat libxlsxwriter; do
    grep -qF "[$package]" <<<"$gui_list" || fail "the notices' list for tarnovel.exe lacks $package"
done
for text in README.txt 使用说明.txt 使用说明.html; do
    [ "$(head -c 3 "$work/zip/$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
        fail "$text does not start with a UTF-8 byte order mark"
done

# A Chinese Microsoft Windows has SimSun (宋体), the face of the installer's
# Chinese pages; Debian's AR PL UMing stands in for it.
# The first command makes the prefix, which takes minutes on a busy machine.
timeout 300 "$wine_run" reg query 'HKCU\Environment' >/dev/null 2>&1 || true
for face in 宋体 SimSun; do
    timeout 60 "$wine_run" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "AR PL UMing CN" /f >/dev/null
done
timeout 60 "$wine_run" reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$user_path" /f >/dev/null
settle

# The language is asked first, Chinese chosen; Enter leads to the Chinese
# welcome page, which the window's caption shows.
"$wine_run" "$setup" >"$work/setup.log" 2>&1 &
pids+=($!)
wait_for 240 xdotool search --onlyvisible --name "Installer Language" || fail "no language dialog"
language="$(xdotool search --onlyvisible --name "Installer Language" | head -n 1)"
sleep 0.5
xdotool key --window "$language" Return 2>/dev/null
wait_for 80 xdotool search --onlyvisible --name "^Tarnovel .* 安装$" || fail "no Chinese installer window"
sleep 1
[ -n "${INSTALLER_SHOT:-}" ] &&
    import -window "$(xdotool search --onlyvisible --name "^Tarnovel .* 安装$" | head -n 1)" "$INSTALLER_SHOT"
"$wineserver" -k
settle

timeout 300 "$wine_run" "$setup" /S
settle
install_dir="$(reg_value "$uninstall_key" InstallLocation)"
[ -n "$install_dir" ] || fail "no InstallLocation in the uninstall key"
user_dir="$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Tarnovel 2>/dev/null | head -n 1)"
[ -n "$user_dir" ] || fail "nothing installed under the user's Programs folder"
start_menu="$(dirname "$(dirname "$(dirname "$user_dir")")")/Roaming/Microsoft/Windows/Start Menu/Programs/Tarnovel"
while read -r file; do
    [ -f "$user_dir/$file" ] || fail "in the zip but not installed: $file"
done < <(cat "$work/zipped" && echo uninstall.exe)
for entry in Tarnovel "Tarnovel 命令行" 使用说明; do
    [ -f "$start_menu/$entry.lnk" ] || fail "no Start-menu entry $entry in $start_menu"
done
[ "$(reg_value 'HKCU\Environment' Path)" = "$user_path;$install_dir" ] ||
    fail "PATH after install: $(reg_value 'HKCU\Environment' Path)"
# Installed again: the entry is not doubled.
timeout 300 "$wine_run" "$setup" /S
settle
[ "$(reg_value 'HKCU\Environment' Path)" = "$user_path;$install_dir" ] ||
    fail "PATH after a second install: $(reg_value 'HKCU\Environment' Path)"

classes='HKCU\Software\Classes'
for type in .csv .xlsx; do
    # Listed whole: Wine's reg query /v finds no value whose data is empty.
    progids="$({ timeout 60 "$wine_run" reg query "$classes\\$type\\OpenWithProgids" 2>/dev/null || true; } | tr -d '\r')"
    [[ "$progids" == *"Tarnovel.TagTable"* ]] || fail "Tarnovel is not offered to open $type files"
    default="$(reg_default "$classes\\$type")"
    [ -z "$default" ] || [ "$default" = "(value not set)" ] || fail "the installer took the default for $type: $default"
done
[ "$(reg_default "$classes\Tarnovel.TagTable\shell\open\command")" = "\"$install_dir\\tarnovel.exe\" \"%1\"" ] ||
    fail "Open with: $(reg_default "$classes\Tarnovel.TagTable\shell\open\command")"
quiet="$(reg_value "$uninstall_key" QuietUninstallString)"
[ "$quiet" = "\"$install_dir\\uninstall.exe\" /S _?=$install_dir" ] || fail "QuietUninstallString: $quiet"

converted="$(timeout 120 "$wine_run" "$user_dir/tarnovel-cli.exe" --format csv VW100 | tr -d '\r' | tail -n 1)"
echo "Installed tarnovel-cli.exe: $converted"
[ "$converted" = "VW100,VW100,holding register,40051,400051,50,0x0032,1,,,03,06 16,," ] || fail "unexpected conversion"

# With Tarnovel's window open, neither a silent install nor a silent
# uninstall touches a file. The copy from the zip runs, so that only its
# mutex, not a locked exe in the folder, tells that it runs. The uninstall
# is the registry's quiet one, which runs in place (_?=) for its own status.
"$wine_run" "$work/zip/tarnovel.exe" >"$work/tarnovel.log" 2>&1 &
running=$!
pids+=("$running")
wait_for 240 xdotool search --onlyvisible --name "Kestrune—V位地址区" || fail "tarnovel.exe showed no window"
echo "left by the old version" >"$user_dir/README.txt"
(cd "$user_dir" && sha256sum -- *) >"$work/before"
timeout 300 "$wine_run" "$setup" /S && fail "a silent install while Tarnovel runs exited with status 0"
status=0
timeout 300 "$wine_run" "$user_dir/uninstall.exe" /S "_?=$install_dir" || status=$?
[ "$status" -eq 3 ] || fail "a quiet uninstall while Tarnovel runs exited with status $status, not 3"
(cd "$user_dir" && sha256sum -- *) | diff "$work/before" - || fail "files changed while Tarnovel ran"
echo "While tarnovel.exe ran, the silent install and uninstall failed and changed nothing."
"$wineserver" -k
wait "$running" || true
settle

timeout 60 "$wine_run" reg add "$settings_key" /v Probe /d kept /f >/dev/null
timeout 300 "$wine_run" "$user_dir/uninstall.exe" /S "_?=$install_dir" || fail "the quiet uninstall failed"
settle
# The uninstaller's copy removes it once it has ended.
wait_for 40 sh -c "[ ! -e '$user_dir' ]" || true
left="$( { [ -e "$user_dir" ] && find "$user_dir"; [ -e "$start_menu" ] && find "$start_menu"; } || true)"
[ -z "$left" ] || fail "left behind after uninstall:"$'\n'"$left"
timeout 60 "$wine_run" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall key is still in the registry"
[ "$(reg_value 'HKCU\Environment' Path)" = "$user_path" ] ||
    fail "PATH after uninstall: $(reg_value 'HKCU\Environment' Path)"
[ "$(reg_value "$settings_key" Probe)" = kept ] || fail "a silent uninstall removed the settings"
for key in "$classes\Tarnovel.TagTable" "$classes\Applications\tarnovel.exe" "$classes\.csv" "$classes\.xlsx"; do
    timeout 60 "$wine_run" reg query "$key" >/dev/null 2>&1 && fail "left in the registry: $key"
done
echo "Installed, converted and uninstalled; the PATH is as before, the settings are kept, nothing else is left."
