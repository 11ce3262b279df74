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
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    windows_step "$WINDOWS_DEPS/$name.log" cmake --build "$build" -j "$(nproc)"
    windows_step "$WINDOWS_DEPS/$name.log" cmake --install "$build"
}

# apt-get with a private sources list and state directory: the machine's own Debian sources as
# deb-src. The machine's apt configuration is read, never changed.
private_apt() {
    local dir=$WINDOWS_DEPS/apt
    mkdir -p "$dir/lists/partial"
    local list
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        list=$dir/debian-src.sources
        sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
    else
        list=$dir/debian-src.list
        sed -nE 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$list"
    fi
    local options=(-o "Dir::Etc::sourcelist=$list" -o Dir::Etc::sourceparts=-
                   -o "Dir::State::Lists=$dir/lists")
    # As root apt downloads as its own user, who may not reach our folders.
    [ "$(id -u)" -ne 0 ] || options+=(-o APT::Sandbox::User=root)
    apt-get "${options[@]}" "$@"
}

# ODE from Debian's source package: the same version as libode-dev where that is installed.
# Static, double precision, the library alone (its demos and tests are never built or opened),
# with the BSD-style licence it is linked under in PREFIX/share/doc/ode.
build_ode() {
    local prefix=$WINDOWS_DEPS/ode
    local version
    version=$(dpkg-query -W -f='${source:Version}' libode-dev 2>/dev/null || true)
    local recipe="ode ${version:-newest}: static, double, library only, BSD licence, no build paths"
    [ "$(cat "$prefix/recipe" 2>/dev/null)" = "$recipe" ] && return 0
    echo "windows: building ODE (${version:-newest}) for Windows" >&2
    local source=$WINDOWS_DEPS/ode-source
    rm -rf "$source" "$prefix" "$WINDOWS_DEPS/ode-build" "$WINDOWS_DEPS/ode.log"
    mkdir -p "$source"
    windows_step "$WINDOWS_DEPS/ode.log" private_apt update -q
    windows_step "$WINDOWS_DEPS/ode.log" in_folder "$source" \
        private_apt source --download-only "ode${version:+=$version}"
    windows_step "$WINDOWS_DEPS/ode.log" dpkg-source -x "$source"/ode_*.dsc "$source/ode"
    # threading_pool_win.cpp includes <Windows.h>, which mingw spells <windows.h>, and this file
    # system tells them apart.
    mkdir -p "$WINDOWS_DEPS/ode-include"
    echo '#include <windows.h>' >"$WINDOWS_DEPS/ode-include/Windows.h"
    # Its assertions name their source files: by ODE's own relative paths, not this machine's,
    # so that a program linking it is the same whatever folder built it. No compiler
    # identification strings either: they carry nothing.
    local flags="-ffile-prefix-map=$WINDOWS_DEPS/=deps/ -ffile-prefix-map=$source/ode/=ode/"
    flags+=" -fno-ident"
    build_dependency ode "$source/ode" "$prefix" -DODE_DOUBLE_PRECISION=ON -DODE_WITH_DEMOS=OFF \
        -DODE_WITH_TESTS=OFF -DCMAKE_CXX_FLAGS="-I$WINDOWS_DEPS/ode-include $flags" \
        -DCMAKE_C_FLAGS="$flags"
    install -D -m 644 "$source/ode/LICENSE-BSD.TXT" "$prefix/share/doc/ode/LICENSE-BSD.TXT"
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
    build_dependency googletest /usr/src/googletest "$prefix" -DBUILD_GMOCK=OFF
    echo "$recipe" >"$prefix/recipe"
}

# build_windows BUILD [CMAKE_ARGUMENT...]: builds ODE and GoogleTest where not built yet, then
# the program (and its tests, which CTest runs through Wine) in BUILD.
build_windows() {
    local build=$1
    shift
    mkdir -p "$WINDOWS_DEPS"
    build_ode
    build_googletest
    local ode_dir
    ode_dir=$(dirname "$(echo "$WINDOWS_DEPS"/ode/lib/cmake/ode-*/ode-config.cmake)")
    local emulator
    emulator=$(IFS=';' && echo "${WINE_COMMAND[*]}")
    cmake -S "$PELMORA_TOP" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -Dode_DIR="$ode_dir" -DGTest_DIR="$WINDOWS_DEPS/googletest/lib/cmake/GTest" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" "$@"
    cmake --build "$build" -j "$(nproc)"
}

