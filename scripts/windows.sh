# The Windows build, shared by scripts/build-windows, scripts/test and scripts/bench: ODE and
# GoogleTest cross-built once into build-windows/deps, then the program and its tests; and the
# Wine that runs them here.
# shellcheck shell=bash

# Sourced from the repository's top folder.
readonly WINDOWS_BUILD=$PWD/build-windows
readonly WINDOWS_DEPS=$WINDOWS_BUILD/deps
readonly WINDOWS_TOOLCHAIN=$PWD/cmake/mingw-w64-x86_64.cmake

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
    local recipe="ode ${version:-newest}: static, double, library only, BSD licence"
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
    build_dependency ode "$source/ode" "$prefix" -DODE_DOUBLE_PRECISION=ON -DODE_WITH_DEMOS=OFF \
        -DODE_WITH_TESTS=OFF -DCMAKE_CXX_FLAGS="-I$WINDOWS_DEPS/ode-include"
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

# Wine, for the Windows suite: one prefix of our own, made once unattended and kept in the build
# tree. Quiet (no debug channels), without Mono and Gecko, which nothing here needs.
readonly WINE_PREFIX=$WINDOWS_BUILD/wine
readonly WINE_SETTINGS=(WINEPREFIX="$WINE_PREFIX" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
# How a Windows program of these builds is run here.
readonly WINE_COMMAND=(env "${WINE_SETTINGS[@]}" wine)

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
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
        -Dode_DIR="$ode_dir" -DGTest_DIR="$WINDOWS_DEPS/googletest/lib/cmake/GTest" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" "$@"
    cmake --build "$build" -j "$(nproc)"
}

# Makes the Wine prefix if there is none yet, and starts Wine's server for the whole run, warm:
# a cold start costs seconds per program. Windows get no window manager: Wine draws their
# frames and captions itself ("Managed" off), as Windows does, so that the close button, Alt+F4
# and the window's outer rectangle are Win32's own.
start_wine() {
    export "${WINE_SETTINGS[@]}"
    (
        flock -w 600 9 || { echo "no turn to make the Wine prefix in time" >&2; exit 1; }
        [ -f "$WINE_PREFIX/ready" ] && exit 0
        echo "windows: making the Wine prefix in $WINE_PREFIX" >&2
        rm -rf "$WINE_PREFIX"
        if ! { env -u DISPLAY wineboot --init &&
            env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f &&
            wineserver -w; } >"$WINDOWS_BUILD/wine.log" 2>&1; then
            tail -n 20 "$WINDOWS_BUILD/wine.log" >&2
            exit 1
        fi
        touch "$WINE_PREFIX/ready"
    ) 9>"$WINDOWS_BUILD/wine.lock"
    # Refused when a server of this prefix runs already, which then serves as well.
    wineserver -p 2>/dev/null || true
    wine cmd /c exit 0 >/dev/null 2>&1
}

# Wine makes its desktop for the first program that needs one, on that program's display, and
# ends it a few seconds after the last program has gone; made by a program started without a
# display, it has none, and no later program can make a window. windrive holds it from the start,
# made on this run's display (DISPLAY), until stop_wine.
hold_wine_desktop() {
    local said=$WINDOWS_BUILD/holding
    rm -f "$said"
    wine "$WINDOWS_BUILD/tests/windrive.exe" hold 86400 >"$said" 2>&1 &
    local end=$((SECONDS + 60))
    until grep -q holding "$said" 2>/dev/null; do
        [ "$SECONDS" -lt "$end" ] || { echo "Wine's desktop was not held in time" >&2; return 1; }
        sleep 0.1
    done
}

# Ends Wine's server of our prefix, and every program still running in it.
stop_wine() {
    WINEPREFIX=$WINE_PREFIX wineserver -k 2>/dev/null || true
}
