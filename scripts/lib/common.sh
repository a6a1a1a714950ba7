# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts: the Debian packages the project needs, installed
# only when missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# The command line needs CLI11, libcsv and nlohmann-json; live reads need libmodbus;
# Excel workbooks need minizip and expat (reading) and libxlsxwriter (writing);
# the README ships as HTML, made by cmark-gfm; live reads in the windows list
# the serial ports with Qt Serial Port and plot with QCustomPlot.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libcli11-dev libcsv-dev nlohmann-json3-dev
    libmodbus-dev libminizip-dev libexpat1-dev libxlsxwriter-dev cmark-gfm qt6-serialport-dev libqcustomplot-dev)
# Qt's Chinese texts, the Song-style faces that stand in for 宋体, and the banner's sans face.
RUN_PACKAGES=(qt6-translations-l10n fonts-arphic-uming fonts-noto-cjk fonts-dejavu-core)
# python3-openpyxl reads the workbooks the writer makes, as a second opinion;
# python3-pymodbus reads the simulated PLC as a master that is not ours;
# the benchmarks set the XLSX reader beside unzip and xlsx2csv.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev desktop-file-utils appstream dpkg-dev groff-base lintian reuse man-db
    xvfb xauth x11-utils python3-openpyxl python3-pymodbus unzip xlsx2csv)
SCREENSHOT_PACKAGES=(xvfb xauth)
# Building the .deb.
PACKAGE_PACKAGES=(dpkg-dev)
FUZZ_PACKAGES=(clang libclang-rt-14-dev libcli11-dev libcsv-dev nlohmann-json3-dev libmodbus-dev libminizip-dev
    libexpat1-dev libxlsxwriter-dev)

ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing packages: ${missing[*]}. Install them as root (apt-get install ${missing[*]})." >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
