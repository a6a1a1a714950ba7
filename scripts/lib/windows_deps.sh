# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Qt, libmodbus, libcsv, the XLSX libraries (zlib, minizip, expat,
# libxlsxwriter) and QCustomPlot for Microsoft Windows from Debian's own source packages, with Debian's mingw-w64, into a cache keyed by version
# and options. A cached build is reused while its key stays the same.
# Needs common.sh sourced first.

WINDOWS_PACKAGES=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 nsis dpkg-dev qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libcli11-dev nlohmann-json3-dev
    libmodbus5 libcsv3 zlib1g libminizip1 libexpat1 libxlsxwriter4 libqcustomplot2.1-qt6 fonts-arphic-uming fonts-dejavu-core xvfb xauth xdotool xclip zip unzip librsvg2-bin imagemagick
    autoconf automake libtool make python3 locales cmark-gfm qt6-translations-l10n)

WINDOWS_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/tarnovel/windows"
WINDOWS_TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
MINGW_TRIPLE=x86_64-w64-mingw32

QT_OPTIONS=(-static -static-runtime -release -nomake tests -nomake examples -no-pkg-config -no-opengl -no-dbus
    -no-icu -no-feature-sql -no-feature-network -no-feature-xml -no-feature-concurrent -no-feature-printsupport
    -no-feature-tabletevent -no-feature-direct2d1_1 -no-feature-vulkan -no-feature-zstd -no-feature-jpeg
    -no-feature-androiddeployqt -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre)

# apt-get source needs deb-src entries: made from the machine's own apt
# sources, so that no archive is named here.
ensure_source_entries() {
    if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
        return 0
    fi
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    local made=0 file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -e "$file" ] || continue
        case "$file" in *tarnovel-src*) continue ;; esac
        sed -n 's/^Types:.*\bdeb\b.*$/Types: deb-src/;p' "$file" |
            "${sudo[@]}" tee "/etc/apt/sources.list.d/tarnovel-src-$(basename "$file")" >/dev/null
        made=1
    done
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            "${sudo[@]}" tee /etc/apt/sources.list.d/tarnovel-src.list >/dev/null
        made=1
    fi
    [ "$made" -eq 1 ] || { echo "No apt sources to derive deb-src entries from" >&2; exit 1; }
    "${sudo[@]}" apt-get update -qq
}

# The versions of a source package that apt knows, newest first.
source_versions() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V -r -u; }

# Unpacks a source package, with Debian's patches, into $1/src; fails when
# the archive does not have that version.
unpack_source() {
    local package="$1" version="$2" work="$3"
    rm -rf "$work" && mkdir -p "$work/dl"
    (cd "$work/dl" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1) || {
        echo "apt-get source $package=$version failed" >&2
        rm -rf "$work"
        return 1
    }
    dpkg-source --no-check -x "$work"/dl/*.dsc "$work/src" >/dev/null
    rm -rf "$work/dl"
}

# key NAME VERSION OPTIONS...: a short hash of everything a build depends on.
cache_key() {
    { printf '%s\n' "$@"; cat "$WINDOWS_TOOLCHAIN"; "$MINGW_TRIPLE-g++-posix" --version | head -n 1; } |
        sha256sum | cut -c1-16
}

# cached_build PACKAGE BUILDER OPTION...: the install prefix of PACKAGE, built
# by "BUILDER WORK PREFIX" in its unpacked source unless the cache has it.
# The newest version is taken that is cached or can be fetched: apt may list
# a security update whose source the archive it reaches lacks.
cached_build() {
    local package="$1" builder="$2" version key prefix work
    shift 2
    for version in $(source_versions "$package"); do
        key="$(cache_key "$package" "$version" "$@")"
        # No epoch colon in the folder: make and search paths split on it.
        prefix="$WINDOWS_CACHE/$package-${version#*:}-$key"
        [ -f "$prefix/.complete" ] && { echo "$prefix"; return 0; }
        work="$WINDOWS_CACHE/work/$package"
        unpack_source "$package" "$version" "$work" >&2 || continue
        echo "Building $package $version for Microsoft Windows into $prefix" >&2
        local started="$SECONDS"
        (cd "$work/src" && "$builder" "$work" "$prefix") >&2 || exit 1
        rm -rf "$work"
        touch "$prefix/.complete"
        echo "Built $package in $((SECONDS - started)) s" >&2
        echo "$prefix"
        return 0
    done
    echo "No version of $package's source could be fetched" >&2
    exit 1
}

# Qt: 20 to 40 minutes on two cores.
build_qt() {
    local work="$1" prefix="$2"
    mkdir -p "$work/build" && cd "$work/build"
    "$work/src/configure" -prefix "$prefix" -qt-host-path /usr "${QT_OPTIONS[@]}" -- -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 ||
        { tail -n 40 configure.log; exit 1; }
    cmake --build . --parallel "$(nproc)" >build.log 2>&1 || { tail -n 60 build.log; exit 1; }
    cmake --install . >install.log 2>&1 || { tail -n 40 install.log; exit 1; }
}

# libmodbus, libcsv, minizip and expat: autotools, static only; further
# configure options after the prefix.
build_autotools() {
    local prefix="$2"
    [ -x configure ] || autoreconf -fi >autoreconf.log 2>&1
    ./configure --build="$(gcc -dumpmachine)" --host="$MINGW_TRIPLE" --prefix="$prefix" --enable-static \
        --disable-shared CC="$MINGW_TRIPLE-gcc-posix" "${@:3}" >configure.log 2>&1 || { tail -n 40 configure.log; exit 1; }
    make -j "$(nproc)" >build.log 2>&1 || { tail -n 40 build.log; exit 1; }
    make install >install.log 2>&1 || { tail -n 40 install.log; exit 1; }
}

# zlib: its own configure, the static library only.
build_zlib() {
    local prefix="$2"
    CHOST="$MINGW_TRIPLE" CC="$MINGW_TRIPLE-gcc-posix" AR="$MINGW_TRIPLE-ar" RANLIB="$MINGW_TRIPLE-ranlib" \
        ./configure --static --prefix="$prefix" >configure.log 2>&1 || { tail -n 40 configure.log; exit 1; }
    make -j "$(nproc)" libz.a >build.log 2>&1 || { tail -n 40 build.log; exit 1; }
    install -D -m 644 libz.a "$prefix/lib/libz.a"
    install -D -m 644 -t "$prefix/include" zlib.h zconf.h
}

# minizip, on the zlib built above (its prefix is the build's last option),
# with that zlib beside it, where libxlsxwriter's build looks for it.
build_minizip() {
    CPPFLAGS="-I$ZLIB_WINDOWS/include" LDFLAGS="-L$ZLIB_WINDOWS/lib" build_autotools "$@"
    cp "$ZLIB_WINDOWS"/include/*.h "$2/include/"
    cp "$ZLIB_WINDOWS"/lib/libz.a "$2/lib/"
}

# A CMake project, static, on the prefixes in TARNOVEL_WINDOWS_PREFIX.
build_cmake() {
    local work="$1" prefix="$2"
    shift 2
    cmake -S . -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >configure.log 2>&1 ||
        { tail -n 40 configure.log; exit 1; }
    cmake --build "$work/build" --parallel "$(nproc)" >build.log 2>&1 || { tail -n 40 build.log; exit 1; }
    cmake --install "$work/build" >install.log 2>&1 || { tail -n 40 install.log; exit 1; }
}

# The library alone: no xmlwf, examples, tests or documentation. Its
# autotools build, as Debian's: Debian's patches break its CMake build.
EXPAT_OPTIONS=(--without-xmlwf --without-examples --without-tests --without-docbook)
build_expat() { cd expat && build_autotools "$1" "$2" "${EXPAT_OPTIONS[@]}"; }

# libxlsxwriter on the minizip built above, as Debian builds it, with its
# locale-independent number formatting; no MD5, which only images need.
xlsxwriter_options() {
    echo -DUSE_SYSTEM_MINIZIP=ON -DUSE_DTOA_LIBRARY=ON -DUSE_NO_MD5=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
        "-DTARNOVEL_WINDOWS_PREFIX=$ZLIB_WINDOWS;$MINIZIP_WINDOWS"
}
build_xlsxwriter() {
    local options
    read -r -a options <<<"$(xlsxwriter_options)"
    build_cmake "$1" "$2" "${options[@]}"
}

# QCustomPlot: its one source file as a static library on the cached Qt
# (whose prefix is in the key), with a CMake package of the name Debian's
# Qt 6 build has. That Qt has no print support: the library is
# built with QT_NO_PRINTER, which drops only its PDF export, and the module
# header qcustomplot.h includes gets a stand-in holding what the real one
# brings in.
build_qcustomplot() {
    local work="$1" prefix="$2"
    mkdir -p "$work/recipe"
    cat >"$work/recipe/CMakeLists.txt" <<'RECIPE'
cmake_minimum_required(VERSION 3.25)
project(QCustomPlotQt6 LANGUAGES CXX)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(QCustomPlotQt6 STATIC ${QCP_SOURCE}/qcustomplot.cpp)
set_target_properties(QCustomPlotQt6 PROPERTIES AUTOMOC ON)
target_compile_definitions(QCustomPlotQt6 PRIVATE QT_NO_PRINTER)
target_include_directories(QCustomPlotQt6 PUBLIC $<BUILD_INTERFACE:${QCP_SOURCE}> $<INSTALL_INTERFACE:include>)
target_include_directories(QCustomPlotQt6 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(QCustomPlotQt6 PUBLIC Qt6::Widgets)
install(TARGETS QCustomPlotQt6 EXPORT QCustomPlotQt6Targets ARCHIVE DESTINATION lib)
install(FILES ${QCP_SOURCE}/qcustomplot.h DESTINATION include)
install(DIRECTORY include/ DESTINATION include)
install(EXPORT QCustomPlotQt6Targets NAMESPACE QCustomPlotQt6:: DESTINATION lib/cmake/QCustomPlotQt6)
install(FILES QCustomPlotQt6Config.cmake DESTINATION lib/cmake/QCustomPlotQt6)
RECIPE
    cat >"$work/recipe/QCustomPlotQt6Config.cmake" <<'RECIPE'
include(CMakeFindDependencyMacro)
find_dependency(Qt6 COMPONENTS Widgets)
include(${CMAKE_CURRENT_LIST_DIR}/QCustomPlotQt6Targets.cmake)
RECIPE
    mkdir -p "$work/recipe/include/QtPrintSupport"
    printf '#pragma once\n#include <QtWidgets/QtWidgets>\n' >"$work/recipe/include/QtPrintSupport/QtPrintSupport"
    cmake -S "$work/recipe" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQCP_SOURCE="$PWD" \
        -DCMAKE_TOOLCHAIN_FILE="$QT_WINDOWS/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -DCMAKE_INSTALL_PREFIX="$prefix" >configure.log 2>&1 || { tail -n 40 configure.log; exit 1; }
    cmake --build "$work/build" --parallel "$(nproc)" >build.log 2>&1 || { tail -n 40 build.log; exit 1; }
    cmake --install "$work/build" >install.log 2>&1 || { tail -n 40 install.log; exit 1; }
}

# Sets QT_WINDOWS, MODBUS_WINDOWS, CSV_WINDOWS, ZLIB_WINDOWS, MINIZIP_WINDOWS,
# EXPAT_WINDOWS, XLSXWRITER_WINDOWS and QCUSTOMPLOT_WINDOWS to the cached builds. Each has a key
# of its own: a new library never rebuilds Qt.
ensure_windows_deps() {
    ensure_packages "${WINDOWS_PACKAGES[@]}"
    ensure_source_entries
    mkdir -p "$WINDOWS_CACHE"
    MODBUS_WINDOWS="$(cached_build libmodbus build_autotools static)"
    CSV_WINDOWS="$(cached_build libcsv build_autotools static)"
    ZLIB_WINDOWS="$(cached_build zlib build_zlib static)"
    MINIZIP_WINDOWS="$(cached_build minizip build_minizip static "$ZLIB_WINDOWS")"
    EXPAT_WINDOWS="$(cached_build expat build_expat "${EXPAT_OPTIONS[@]}")"
    XLSXWRITER_WINDOWS="$(cached_build libxlsxwriter build_xlsxwriter "$(xlsxwriter_options)")"
    QT_WINDOWS="$(cached_build qt6-base build_qt "${QT_OPTIONS[@]}")"
    QCUSTOMPLOT_WINDOWS="$(cached_build qcustomplot build_qcustomplot static QT_NO_PRINTER "$QT_WINDOWS")"
}

WINDOWS_BUILD="$ROOT/build/windows/build"
WINDOWS_PACKAGE="$ROOT/build/windows/package"

# CLI11 and nlohmann-json are header-only: Debian's headers, in a folder of
# their own, so that the host's other headers stay out of the cross build.
windows_headers() {
    local headers="$WINDOWS_CACHE/headers/include"
    mkdir -p "$headers"
    ln -sfn /usr/include/CLI "$headers/CLI"
    ln -sfn /usr/include/nlohmann "$headers/nlohmann"
    echo "$WINDOWS_CACHE/headers"
}

configure_windows_build() {
    export TARNOVEL_WINDOWS_PREFIX="$MODBUS_WINDOWS;$CSV_WINDOWS;$ZLIB_WINDOWS;$MINIZIP_WINDOWS;$EXPAT_WINDOWS"
    TARNOVEL_WINDOWS_PREFIX+=";$XLSXWRITER_WINDOWS;$QCUSTOMPLOT_WINDOWS;$(windows_headers)"
    export PKG_CONFIG_LIBDIR="$MODBUS_WINDOWS/lib/pkgconfig"
    cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$QT_WINDOWS/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -DTARNOVEL_WINDOWS_PREFIX="$TARNOVEL_WINDOWS_PREFIX" -DTARNOVEL_BENCH=ON >/dev/null
}

project_version() { sed -n 's/^project(Tarnovel VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt"; }

# Text files for Microsoft Windows: CRLF line endings.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }

# Every file that ships beside the exes: the zip holds them, the installer
# installs them and its uninstaller removes them. A new file is named here
# and staged in pack_windows.
WINDOWS_SHIPPED_FILES=(tarnovel.exe tarnovel-cli.exe 使用说明.html 使用说明.txt README.txt README.html LICENSE.txt
    THIRD-PARTY-NOTICES.txt)

# What can be linked into the exes, a line each: the source package, the
# package that holds its Debian copyright file (none: no notice needed), the
# mark that shows it is in an exe (part of a symbol's name, or "always"),
# and the notice's words. The lists of each exe are found in the
# exes themselves, so that they cannot drift from what the build links.
WINDOWS_COMPONENTS=(
    "qt6-base|libqt6core6|QApplication|Qt, its modules Core, Gui and Widgets and its Windows platform plugin
  [qt6-base]: LGPL-3, or GPL-2 or GPL-3. Linked in from Qt's own source
  tree with it: zlib, libpng, FreeType, HarfBuzz and PCRE2, and the smaller
  pieces Qt keeps under src/3rdparty (double-conversion, md4c, TinyCBOR, the
  easing curves, the SHA-1, SHA-3 and RFC 6234 hashes). The qt6-base
  copyright file lists each of them with its licence."
    "qcustomplot|libqcustomplot2.1-qt6|QCustomPlot|QCustomPlot, for the plots of live reads [qcustomplot]: GPL-3 or later.
  Built without its PDF export, which needs Qt's print support."
    "fonts-dejavu|fonts-dejavu-core|qInitResources_fonts|The DejaVu Sans Bold font, for the banner of the windows [fonts-dejavu]:
  the Bitstream Vera licence; DejaVu's changes are in the public domain."
    "libmodbus|libmodbus5|modbus_new_tcp|libmodbus, for the live reads [libmodbus]: LGPL-2.1 or later."
    "libcsv|libcsv3|csv_init|libcsv, for the tag tables [libcsv]: LGPL-2.1 or later."
    "zlib|zlib1g|inflateInit2_|zlib, for the workbooks' compression [zlib]: the zlib licence."
    "minizip|libminizip1|unzOpen|minizip, for the workbooks' zip parts [minizip]: the zlib licence."
    "expat|libexpat1|XML_ParserCreate|Expat, for the workbooks' XML [expat]: MIT (Expat)."
    "libxlsxwriter|libxlsxwriter4|workbook_new|libxlsxwriter, for the workbooks written [libxlsxwriter]: BSD-2-clause;
  its temporary files (tmpfileplus) MPL-2.0."
    "cli11|libcli11-dev|CLI3App|CLI11, for the options [cli11]: BSD-3-clause."
    "nlohmann-json3|nlohmann-json3-dev|nlohmann|JSON for Modern C++ (nlohmann-json), for the JSON output
  [nlohmann-json3]: MIT (Expat)."
    "mingw-w64|mingw-w64-x86-64-dev|always|The mingw-w64 runtime and its winpthreads library [mingw-w64]: ZPL-2.1,
  MIT (Expat), BSD and public domain, file by file."
    "gcc-mingw-w64||always|GCC's libstdc++ and libgcc [gcc-mingw-w64]: GPL-3 or later with the GCC
  Runtime Library Exception, which asks for no notice in a program built
  with GCC."
)

# The version of a source package built into the cache, from its folder's
# name (PACKAGE-VERSION-KEY); empty for one taken from Debian as it is.
built_version() {
    local prefix
    case "$1" in
    qt6-base) prefix="$QT_WINDOWS" ;; qcustomplot) prefix="$QCUSTOMPLOT_WINDOWS" ;;
    libmodbus) prefix="$MODBUS_WINDOWS" ;; libcsv) prefix="$CSV_WINDOWS" ;; zlib) prefix="$ZLIB_WINDOWS" ;;
    minizip) prefix="$MINIZIP_WINDOWS" ;; expat) prefix="$EXPAT_WINDOWS" ;;
    libxlsxwriter) prefix="$XLSXWRITER_WINDOWS" ;; *) return 0 ;;
    esac
    prefix="$(basename "$prefix")"
    prefix="${prefix#"$1"-}"
    echo "${prefix%-*}"
}

# Whether an exe carries a component's mark, found in its symbols (listed
# once into a file: grep -q closing a pipe early would fail it under pipefail).
carries() {
    local symbols="$1" mark="$2"
    [ "$mark" = always ] || grep -qF -- "$mark" "$symbols"
}

# UTF-8 with a byte order mark, so that every Notepad shows the Chinese.
utf8_bom() { printf '\xef\xbb\xbf'; }

# The licences of what is linked in, exe by exe: Debian's copyright files of
# those packages, and the licence texts they point to on Debian. $2 and $3
# are the unstripped tarnovel.exe and tarnovel-cli.exe.
third_party_notices() {
    local version="$1" gui="$2" cli="$3" entry source copyright mark text exe label heading licence symbols
    local contents="" used=()
    symbols="$(mktemp)"
    for exe in "$gui" "$cli"; do
        [ "$exe" = "$gui" ] && label="In tarnovel.exe (the windows):" || label="In tarnovel-cli.exe (the command line):"
        contents+="$label"$'\n\n'
        "$MINGW_TRIPLE-nm" "$exe" >"$symbols" 2>/dev/null || { echo "no symbols in $exe" >&2; return 1; }
        for entry in "${WINDOWS_COMPONENTS[@]}"; do
            IFS='|' read -r source copyright mark text <<<"${entry%%$'\n'*}"
            text="$text${entry#"${entry%%$'\n'*}"}"
            carries "$symbols" "$mark" || continue
            contents+="- $text"$'\n'
            [ -n "$copyright" ] && [[ " ${used[*]} " != *" $source|$copyright "* ]] && used+=("$source|$copyright")
        done
        contents+=$'\n'
    done
    rm -f "$symbols"
    CONTENTS="$contents" VERSION="$version" python3 -c '
import os, sys
text = sys.stdin.read().replace("@VERSION@", os.environ["VERSION"])
sys.stdout.write(text.replace("@CONTENTS@\n", os.environ["CONTENTS"]))' \
        <"$ROOT/data/windows/THIRD-PARTY-NOTICES.txt.in"
    for entry in "${used[@]}"; do
        source="${entry%%|*}" copyright="${entry#*|}"
        [ -f "/usr/share/doc/$copyright/copyright" ] || { echo "$copyright has no copyright file" >&2; return 1; }
        version="$(built_version "$source")"
        [ -n "$version" ] || version="$(dpkg-query -W -f='${Version}' "$copyright")"
        heading="$source $version"
        printf '\n\n%s\n%s\n\n' "$heading" "$(printf '%*s' "${#heading}" '' | tr ' ' '=')"
        cat "/usr/share/doc/$copyright/copyright"
    done
    # MPL-2.0: libxlsxwriter's temporary files (tmpfileplus).
    for licence in LGPL-2.1 LGPL-3 MPL-2.0; do
        printf '\n\n%s\n%s\n\n' "$licence" "$(printf '%*s' "${#licence}" '' | tr ' ' '=')"
        cat "/usr/share/common-licenses/$licence"
    done
}

# Builds what ships and packs it: the one way both ./scripts/windows and the
# tests make the packages, so that neither can miss a file the other builds.
pack_windows() {
    local version stage
    cmake --build "$WINDOWS_BUILD" --target tarnovel tarnovel-cli readme_html
    version="$(project_version)"
    stage="$WINDOWS_PACKAGE/stage"
    rm -rf "$WINDOWS_PACKAGE" && mkdir -p "$stage"
    "$MINGW_TRIPLE-strip" -o "$stage/tarnovel.exe" "$WINDOWS_BUILD/app/tarnovel.exe"
    "$MINGW_TRIPLE-strip" -o "$stage/tarnovel-cli.exe" "$WINDOWS_BUILD/cli/tarnovel-cli.exe"
    {
        utf8_bom
        sed "s/@VERSION@/$version/" "$ROOT/data/windows/README.txt.in"
        "$WINDOWS_BUILD/wine-run" "$stage/tarnovel-cli.exe" --help
    } >"$WINDOWS_PACKAGE/README.unix.txt"
    crlf "$WINDOWS_PACKAGE/README.unix.txt" "$stage/README.txt"
    crlf "$ROOT/LICENSE" "$stage/LICENSE.txt"
    # The users' guide, which the About window's links open, and the README
    # for developers, beside the exe; UTF-8 with its mark for every Notepad.
    cp "$WINDOWS_BUILD/app/README.html" "$stage/README.html"
    { utf8_bom && cat "$WINDOWS_BUILD/app/使用说明.html"; } >"$stage/使用说明.html"
    { utf8_bom && grep -v '^<!-- SPDX-' "$ROOT/docs/使用说明.md"; } >"$WINDOWS_PACKAGE/guide.unix.txt"
    crlf "$WINDOWS_PACKAGE/guide.unix.txt" "$stage/使用说明.txt"
    { utf8_bom && third_party_notices "$version" "$WINDOWS_BUILD/app/tarnovel.exe" \
        "$WINDOWS_BUILD/cli/tarnovel-cli.exe"; } >"$WINDOWS_PACKAGE/notices.unix.txt"
    crlf "$WINDOWS_PACKAGE/notices.unix.txt" "$stage/THIRD-PARTY-NOTICES.txt"
    rm -f "$WINDOWS_PACKAGE"/*.unix.txt

    local file
    for file in "${WINDOWS_SHIPPED_FILES[@]}"; do
        [ -f "$stage/$file" ] || { echo "$file is to ship but was not staged" >&2; return 1; }
        # shellcheck disable=SC2016 # ${ShippedFile} is for makensis
        printf '!insertmacro ${ShippedFile} "%s"\n' "$file"
    done >"$WINDOWS_PACKAGE/shipped_files.nsh"
    (cd "$stage" && zip -q -X -9 "$WINDOWS_PACKAGE/tarnovel-$version-win64.zip" "${WINDOWS_SHIPPED_FILES[@]}")
    makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DSHIPPED_FILES="$WINDOWS_PACKAGE/shipped_files.nsh" \
        -DBUILD_DEFINES="$WINDOWS_BUILD/installer/build.nsh" -DICON="$WINDOWS_BUILD/icon/tarnovel.ico" \
        -DOUTFILE="$WINDOWS_PACKAGE/tarnovel-$version-setup.exe" "$ROOT/data/windows/installer.nsi" >/dev/null
    ls -l "$WINDOWS_PACKAGE"/*.zip "$WINDOWS_PACKAGE"/*.exe
}

# The Windows build's tests: its own GoogleTest and QtTest executables under
# Wine; the live reads with the Linux test slave; the window as a user meets
# it; and the installer. $1 is the Linux test build, for the live reads.
run_windows_tests() {
    local linux_build="$1" jobs
    jobs="$(nproc)"
    cmake --build "$WINDOWS_BUILD"
    pack_windows
    # One Wine server for the whole run: a test started while a short-lived
    # server shuts down fails to launch, with no output. A launch that still
    # fails is tried once more; a test that fails twice fails.
    # Wine's own services start with it and live as long as the server: they
    # are started here on /dev/null, or they would hold a test's output
    # open and CTest would wait for it.
    local wineserver=(env WINEPREFIX="$WINDOWS_BUILD/wineprefix" /usr/lib/wine/wineserver)
    "$WINDOWS_BUILD/wine-run" cmd /c exit 0 </dev/null >/dev/null 2>&1
    timeout 120 "${wineserver[@]}" -w # the build's own server ends first
    # On /dev/null too: the live reads' pseudo-terminals, which the server
    # opens as COM ports, make it dump every object it holds into the log
    # when they close (70,000 lines a run).
    "${wineserver[@]}" -p >/dev/null 2>&1
    "$WINDOWS_BUILD/wine-run" cmd /c exit 0 </dev/null >/dev/null 2>&1
    WINEQT_FORCE_STDERR_LOGGING=1 ctest --test-dir "$WINDOWS_BUILD" --output-on-failure -j "$jobs" --timeout 900 \
        --repeat until-pass:2

    local cli="$WINDOWS_BUILD/tarnovel-cli-under-wine"
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$WINDOWS_BUILD/wine-run" "$WINDOWS_PACKAGE/stage/tarnovel-cli.exe" >"$cli"
    chmod +x "$cli"
    echo "== Live reads and serve's usage errors with the Windows tarnovel-cli.exe"
    # Wine opens the test's pseudo-terminal as a COM port, so the RTU cases
    # run through the Win32 serial code too.
    TARNOVEL_CLI_UNDER_TEST="$cli" ctest --test-dir "$linux_build" --output-on-failure -R 'PlcRead|ServeUsage'

    echo "== tarnovel-cli.exe serve under Wine, read by the Linux tarnovel-cli"
    "$ROOT/tests/windows/serve_smoke_test.sh" "$WINDOWS_BUILD/wine-run" "$WINDOWS_PACKAGE/stage/tarnovel-cli.exe" \
        "$linux_build/cli/tarnovel-cli"

    echo "== tarnovel-cli.exe in a Chinese console, and through a pipe"
    python3 "$ROOT/tests/windows/console_test.py" "$WINDOWS_BUILD/wine-run" "$WINDOWS_PACKAGE/stage/tarnovel-cli.exe"

    # The tests above ran without a display, and a desktop they started lives
    # as long as the server: a window would open on it, never on the smoke
    # test's X server. Each test with a display starts from no server.
    echo "== The Windows window under Wine"
    "${wineserver[@]}" -k 2>/dev/null || true
    "$ROOT/tests/windows/smoke_test.sh" "$WINDOWS_BUILD/wine-run" "$WINDOWS_PACKAGE/stage/tarnovel.exe"
    echo "== A tag table opened by its name under Wine"
    "${wineserver[@]}" -k 2>/dev/null || true
    "$ROOT/tests/windows/table_smoke_test.sh" "$WINDOWS_BUILD/wine-run" "$WINDOWS_PACKAGE/stage/tarnovel.exe"
    echo "== A tag table watched under Wine, from the test slave over TCP"
    "${wineserver[@]}" -k 2>/dev/null || true
    "$ROOT/tests/windows/live_smoke_test.sh" "$WINDOWS_BUILD/wine-run" "$WINDOWS_PACKAGE/stage/tarnovel.exe" \
        "$linux_build/tests/plc_test_slave"
    echo "== The installer under Wine"
    "$ROOT/tests/windows/installer_test.sh" "$WINDOWS_BUILD/wine-run" \
        "$(ls "$WINDOWS_PACKAGE"/tarnovel-*-setup.exe)" "$ROOT/build/windows/installer-prefix"
    echo "== Only system DLLs"
    check_system_imports "$WINDOWS_PACKAGE/stage/tarnovel.exe" "$WINDOWS_PACKAGE/stage/tarnovel-cli.exe"
    "${wineserver[@]}" -k || true
}

# Fails when an exe imports a DLL that Microsoft Windows does not ship.
check_system_imports() {
    local exe dll status=0
    for exe in "$@"; do
        while read -r dll; do
            case "${dll,,}" in
            kernel32.dll | user32.dll | gdi32.dll | shell32.dll | ole32.dll | oleaut32.dll | advapi32.dll | \
                ws2_32.dll | msvcrt.dll | shcore.dll | comdlg32.dll | imm32.dll | winmm.dll | uxtheme.dll | dwmapi.dll | \
                version.dll | netapi32.dll | userenv.dll | shlwapi.dll | uuid.dll | wtsapi32.dll | setupapi.dll | \
                dwrite.dll | d3d11.dll | dxgi.dll | d3d9.dll | authz.dll | mpr.dll | comctl32.dll | \
                api-ms-win-*.dll) ;;
            *)
                echo "$(basename "$exe") imports $dll, which is not part of Microsoft Windows" >&2
                status=1
                ;;
            esac
        done < <("$MINGW_TRIPLE-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p')
        echo "$(basename "$exe"): $("$MINGW_TRIPLE-objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
    done
    return "$status"
}

# The V bit window and the About window of the Windows build, and the
# installer's first page, as Wine on Xvfb shows them, into
# docs/screenshots/windows. Needs pack_windows first.
windows_screenshots() {
    local shots
    shots="$(mktemp -d)"
    xvfb-run -a -s "-screen 0 1280x1024x24" "$WINDOWS_BUILD/wine-run" \
        "$WINDOWS_BUILD/tools/take_screenshots.exe" "$shots"
    INSTALLER_SHOT="$shots/installer.png" "$ROOT/tests/windows/installer_test.sh" "$WINDOWS_BUILD/wine-run" \
        "$(ls "$WINDOWS_PACKAGE"/tarnovel-*-setup.exe)" "$ROOT/build/windows/installer-prefix" >/dev/null
    mkdir -p "$ROOT/docs/screenshots/windows"
    cp "$shots/v_bit.png" "$shots/about.png" "$shots/installer.png" "$ROOT/docs/screenshots/windows/"
    rm -rf "$shots"
}
