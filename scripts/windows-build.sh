# The Windows cross-build, shared by scripts/build-windows, scripts/test, scripts/package and
# scripts/bench: ODE and GoogleTest cross-built once into build-windows/deps, then the program and
# its tests, which CTest runs under the Wine of scripts/wine.sh. Defines only functions and plain
# variables, so it may be sourced again, from any folder.
# shellcheck shell=bash

# shellcheck source=scripts/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
# The cross-built dependencies may be shared with another clone (PELMORA_WINDOWS_DEPS), as the
# package tests do: they are built the same wherever they live.
WINDOWS_DEPS=${PELMORA_WINDOWS_DEPS:-$WINDOWS_BUILD/deps}
WINDOWS_TOOLCHAIN=$PELMORA_TOP/cmake/mingw-w64-x86_64.cmake

in_folder() {
    local folder=$1
    shift
    (cd "$folder" && "$@")
}

# windows_step LOG COMMAND...: runs a build step with its output added to LOG, shown only if it
# fails.
windows_step() {
    local log=$1
    shift
    "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "failed: $*" >&2; return 1; }
}

# Cross-builds a CMake project of someone else's into PREFIX: static, Release, our toolchain.
build_dependency() {
    local name=$1 source=$2 prefix=$3
    shift 3
    local build=$WINDOWS_DEPS/$name-build
    windows_step "$WINDOWS_DEPS/$name.log" cmake -S "$source" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
        windows_step "$WINDOWS_DEPS/$name.log" cmake --build "$build" -j "$(nproc)" &&
        windows_step "$WINDOWS_DEPS/$name.log" cmake --install "$build"
}

# apt-get with a private sources list and state directory: the machine's own Debian sources as
# deb-src. The machine's apt configuration is read, never changed.
private_apt() {
    local dir=$WINDOWS_DEPS/apt
    mkdir -p "$dir/lists/partial"
    local list file
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        list=$dir/debian-src.sources
        sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
    else
        list=$dir/debian-src.list
        for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ ! -f "$file" ] || cat "$file"
        done | sed -nE 's/^deb[[:space:]]/deb-src /p' >"$list"
    fi
    local options=(-o "Dir::Etc::sourcelist=$list" -o Dir::Etc::sourceparts=-
                   -o "Dir::State::Lists=$dir/lists")
    # As root apt downloads as its own user, who may not reach our folders.
    [ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
    apt-get "${options[@]}" "$@"
}

# ODE's library sources, unpacked from Debian's source package into ODE_SOURCE; the downloaded
# archives go once unpacked.
ODE_SOURCE=$WINDOWS_DEPS/ode-library
# What of the source package never reaches the disk, by its folders in the .orig archive: the
# sample programs and their drawing library (its headers too), the Python binding with its demos,
# the test suites of ODE, libccd and ou, and the manual. ODE's CMake files read them only with
# ODE_WITH_DEMOS and ODE_WITH_TESTS, which stay off.
ODE_LEFT_OUT=(ode/demo drawstuff include/drawstuff tests bindings libccd/src/testsuites ou/test
              ode/doc)

# left_out PATH: whether PATH, relative to the top of ODE's sources, lies in a left-out folder.
left_out() {
    local folder
    for folder in "${ODE_LEFT_OUT[@]}"; do
        case $1 in "$folder" | "$folder"/*) return 0 ;; esac
    done
    return 1
}

# unpack_ode DOWNLOADS SOURCE: the .orig archive of the source package in DOWNLOADS unpacked into
# SOURCE without the left-out folders, and Debian's patches from its .debian archive applied. What
# stops it, stops it before anything is written, but for a patch that does not apply.
unpack_ode() {
    local downloads=$1 source=$2
    local dsc orig debian
    dsc=$(echo "$downloads"/ode_*.dsc)
    orig=$(echo "$downloads"/ode_*.orig.tar.*)
    debian=$(echo "$downloads"/ode_*.debian.tar.*)
    if [ ! -f "$dsc" ] || [ ! -f "$orig" ] || [ ! -f "$debian" ]; then
        echo "no .dsc, .orig and .debian of ODE in $downloads" >&2
        return 1
    fi
    # The archives are the ones the .dsc names, as dpkg-source would check.
    awk '/^Checksums-Sha256:/ { listed = 1; next } /^[^ ]/ { listed = 0 }
         listed && NF == 3 { print $1 "  " $3 }' "$dsc" >"$downloads/sums"
    [ "$(wc -l <"$downloads/sums")" -eq 2 ] || { echo "$dsc lists no two archives" >&2; return 1; }
    in_folder "$downloads" sha256sum --quiet -c sums || return 1
    local top
    top=$(tar -tf "$orig" | sed -n '1s|/.*||p')
    local exclusions=(--anchored "${ODE_LEFT_OUT[@]/#/--exclude=$top/}")
    # A sample or test folder that the list misses, as another version may have, stops the build.
    tar -tf "$orig" "${exclusions[@]}" >"$downloads/kept" || return 1
    if grep -E '(^|/)(demos?|drawstuff|tests?|testsuites|samples?|examples?)/' "$downloads/kept" \
        >"$downloads/strays"; then
        echo "not left out of ODE's sources: $(head -n 5 "$downloads/strays" | tr '\n' ' ')" >&2
        return 1
    fi
    library_patches "$debian" "$downloads" >"$downloads/patches" || return 1
    mkdir -p "$source"
    tar -xf "$orig" -C "$source" --strip-components=1 "${exclusions[@]}" || return 1
    local level patch
    while read -r level patch; do
        echo "Debian's patch $(basename "$patch")"
        patch -d "$source" -p "$level" -N -s <"$patch" || return 1
    done <"$downloads/patches"
}

# library_patches ARCHIVE WORK: those of Debian's patches in ARCHIVE, a .debian archive unpacked in
# WORK, that are applied, in their series' order, one "LEVEL FILE" a line. A patch that touches only
# left-out folders is left out too; one that touches both them and the library stops the build, as
# its library part would be lost.
library_patches() {
    local archive=$1 work=$2
    tar -tf "$archive" >"$work/debian-listing" || return 1
    grep -qx 'debian/patches/series' "$work/debian-listing" || return 0
    tar -xf "$archive" -C "$work" debian/patches || return 1
    local patches=$work/debian/patches name level file kept lost
    local files=()
    while read -r name level; do
        level=${level#-p}
        level=${level:-1}
        mapfile -t files < <(sed -nE 's/^(---|\+\+\+) ([^\t]*).*/\2/p' "$patches/$name" |
            grep -vx /dev/null | cut -d / -f "$((level + 1))-" | sort -u)
        kept=0 lost=0
        for file in "${files[@]}"; do
            if left_out "$file"; then lost=$((lost + 1)); else kept=$((kept + 1)); fi
        done
        if [ "$kept" -eq 0 ]; then
            echo "Debian's patch $name left out: it touches only left-out folders" >&2
        elif [ "$lost" -ne 0 ]; then
            echo "Debian's patch $name touches both the library and left-out folders" >&2
            return 1
        else
            echo "$level $patches/$name"
        fi
    done < <(sed 's/#.*//' "$patches/series" | awk 'NF')
}

# ODE from Debian's source package: the same version as libode-dev where that is installed.
# Static, double precision, the library alone, from its sources alone, with the BSD-style licence
# it is linked under in PREFIX/share/doc/ode.
build_ode() {
    local prefix=$WINDOWS_DEPS/ode
    # An older build's whole source package, samples and all.
    rm -rf "$WINDOWS_DEPS/ode-source"
    local version
    version=$(dpkg-query -W -f='${source:Version}' libode-dev 2>/dev/null || true)
    local recipe="ode ${version:-newest}: static, double, library sources alone, BSD licence,"
    recipe+=" no build paths"
    [ "$(cat "$prefix/recipe" 2>/dev/null)" = "$recipe" ] && return 0
    echo "windows: building ODE (${version:-newest}) for Windows" >&2
    local source=$ODE_SOURCE downloads=$WINDOWS_DEPS/ode-download log=$WINDOWS_DEPS/ode.log
    rm -rf "$source" "$downloads" "$prefix" "$WINDOWS_DEPS/ode-build" "$log"
    mkdir -p "$downloads"
    local status=0
    windows_step "$log" private_apt update -q &&
        windows_step "$log" in_folder "$downloads" \
            private_apt source --download-only "ode${version:+=$version}" &&
        windows_step "$log" unpack_ode "$downloads" "$source" || status=1
    rm -rf "$downloads"
    [ "$status" -eq 0 ] || return 1
    # threading_pool_win.cpp includes <Windows.h>, which mingw spells <windows.h>, and this file
    # system tells them apart.
    mkdir -p "$WINDOWS_DEPS/ode-include"
    echo '#include <windows.h>' >"$WINDOWS_DEPS/ode-include/Windows.h"
    # Its assertions name their source files: by ODE's own relative paths, not this machine's,
    # so that a program linking it is the same whatever folder built it. No compiler
    # identification strings either: they carry nothing.
    local flags="-ffile-prefix-map=$WINDOWS_DEPS/=deps/ -ffile-prefix-map=$source/=ode/"
    flags+=" -fno-ident"
    # ODE asks for CMake 2.8.12's ways, which CMake 4 no longer has: from 4 on it is told to take
    # those of 3.5, the oldest left.
    local old_policies=()
    [ "$(cmake --version | sed -n '1s/^cmake version \([0-9]*\).*/\1/p')" -lt 4 ] ||
        old_policies=(-DCMAKE_POLICY_VERSION_MINIMUM=3.5)
    build_dependency ode "$source" "$prefix" -DODE_DOUBLE_PRECISION=ON -DODE_WITH_DEMOS=OFF \
        -DODE_WITH_TESTS=OFF -DCMAKE_CXX_FLAGS="-I$WINDOWS_DEPS/ode-include $flags" \
        -DCMAKE_C_FLAGS="$flags" "${old_policies[@]}" || return 1
    install -D -m 644 "$source/LICENSE-BSD.TXT" "$prefix/share/doc/ode/LICENSE-BSD.TXT" || return 1
    echo "$recipe" >"$prefix/recipe"
}

# GoogleTest from the sources Debian's googletest package ships.
build_googletest() {
    local prefix=$WINDOWS_DEPS/googletest
    local version
    version=$(dpkg-query -W -f='${Version}' googletest)
    local recipe="googletest $version: static"
    [ "$(cat "$prefix/recipe" 2>/dev/null)" = "$recipe" ] && return 0
    echo "windows: building GoogleTest ($version) for Windows" >&2
    rm -rf "$prefix" "$WINDOWS_DEPS/googletest-build" "$WINDOWS_DEPS/googletest.log"
    build_dependency googletest /usr/src/googletest "$prefix" -DBUILD_GMOCK=OFF || return 1
    echo "$recipe" >"$prefix/recipe"
}

# build_windows BUILD [CMAKE_ARGUMENT...]: builds ODE and GoogleTest where not built yet, then
# the program (and its tests, which CTest runs through Wine) in BUILD.
build_windows() {
    local build=$1
    shift
    mkdir -p "$WINDOWS_DEPS"
    build_ode || return 1
    build_googletest || return 1
    local ode_dir
    ode_dir=$(dirname "$(echo "$WINDOWS_DEPS"/ode/lib/cmake/ode-*/ode-config.cmake)")
    local emulator
    emulator=$(IFS=';' && echo "${WINE_COMMAND[*]}")
    cmake -S "$PELMORA_TOP" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -Dode_DIR="$ode_dir" -DGTest_DIR="$WINDOWS_DEPS/googletest/lib/cmake/GTest" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" "$@" || return 1
    cmake --build "$build" -j "$(nproc)"
}

