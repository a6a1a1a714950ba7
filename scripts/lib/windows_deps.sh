# SPDX-FileCopyrightText: 2026 The Tarnovel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Qt, libmodbus and libcsv for Microsoft Windows from Debian's own
# source packages, with Debian's mingw-w64, into a cache keyed by version
# and options. A cached build is reused while its key stays the same.
# Needs common.sh sourced first.

WINDOWS_PACKAGES=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 nsis dpkg-dev qt6-base-dev qt6-base-dev-tools libcli11-dev nlohmann-json3-dev
    fonts-arphic-uming fonts-dejavu-core xvfb xauth xdotool xclip zip unzip librsvg2-bin imagemagick
    autoconf automake libtool make)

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

source_version() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -n 1; }

# Unpacks a source package, with Debian's patches, into $1/src; prints the folder.
unpack_source() {
    local package="$1" version="$2" work="$3"
    rm -rf "$work" && mkdir -p "$work/dl"
    (cd "$work/dl" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1) || {
        echo "apt-get source $package=$version failed" >&2
        exit 1
    }
    dpkg-source --no-check -x "$work"/dl/*.dsc "$work/src" >/dev/null
    rm -rf "$work/dl"
}

# key NAME VERSION OPTIONS...: a short hash of everything a build depends on.
cache_key() {
    { printf '%s\n' "$@"; cat "$WINDOWS_TOOLCHAIN"; "$MINGW_TRIPLE-g++-posix" --version | head -n 1; } |
        sha256sum | cut -c1-16
}

build_windows_qt() {
    local version key prefix
    version="$(source_version qt6-base)"
    key="$(cache_key qt6-base "$version" "${QT_OPTIONS[@]}")"
    prefix="$WINDOWS_CACHE/qt6-base-$version-$key"
    if [ -f "$prefix/.complete" ]; then
        echo "$prefix"
        return 0
    fi
    echo "Building Qt $version for Microsoft Windows into $prefix (20 to 40 minutes)" >&2
    local work="$WINDOWS_CACHE/work/qt6-base"
    unpack_source qt6-base "$version" "$work" >&2
    mkdir -p "$work/build"
    (
        cd "$work/build"
        "$work/src/configure" -prefix "$prefix" -qt-host-path /usr "${QT_OPTIONS[@]}" -- -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 ||
            { tail -n 40 configure.log; exit 1; }
        cmake --build . --parallel "$(nproc)" >build.log 2>&1 || { tail -n 60 build.log; exit 1; }
        cmake --install . >install.log 2>&1 || { tail -n 40 install.log; exit 1; }
    ) >&2 || exit 1
    rm -rf "$work"
    touch "$prefix/.complete"
    echo "$prefix"
}

# libmodbus and libcsv: autotools, static only, into one prefix.
build_windows_autotools() {
    local package="$1" version key prefix
    version="$(source_version "$package")"
    key="$(cache_key "$package" "$version" static)"
    prefix="$WINDOWS_CACHE/$package-$version-$key"
    if [ -f "$prefix/.complete" ]; then
        echo "$prefix"
        return 0
    fi
    echo "Building $package $version for Microsoft Windows into $prefix" >&2
    local work="$WINDOWS_CACHE/work/$package"
    unpack_source "$package" "$version" "$work" >&2
    (
        cd "$work/src"
        [ -x configure ] || autoreconf -fi >autoreconf.log 2>&1
        ./configure --build="$(gcc -dumpmachine)" --host="$MINGW_TRIPLE" --prefix="$prefix" --enable-static --disable-shared \
            CC="$MINGW_TRIPLE-gcc-posix" >configure.log 2>&1 || { tail -n 40 configure.log; exit 1; }
        make -j "$(nproc)" >build.log 2>&1 || { tail -n 40 build.log; exit 1; }
        make install >install.log 2>&1 || { tail -n 40 install.log; exit 1; }
    ) >&2 || exit 1
    rm -rf "$work"
    touch "$prefix/.complete"
    echo "$prefix"
}

# Sets QT_WINDOWS, MODBUS_WINDOWS and CSV_WINDOWS to the cached builds.
ensure_windows_deps() {
    ensure_packages "${WINDOWS_PACKAGES[@]}"
    ensure_source_entries
    mkdir -p "$WINDOWS_CACHE"
    MODBUS_WINDOWS="$(build_windows_autotools libmodbus)"
    CSV_WINDOWS="$(build_windows_autotools libcsv)"
    QT_WINDOWS="$(build_windows_qt)"
}
