# Wine, which runs the Windows build's programs here: its prefix, the command that runs a program,
# its server started warm and stopped, and its desktop held. Shared by scripts/test, scripts/bench
# and the tests; scripts/windows-build.sh sources it. Defines only functions and plain variables,
# so it may be sourced again, from any folder.
# shellcheck shell=bash

# The repository's top folder, and the Windows test build that keeps the prefix and windrive.
PELMORA_TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tests/support/driver_functions.sh
source "$PELMORA_TOP/tests/support/driver_functions.sh"
WINDOWS_BUILD=$PELMORA_TOP/build-windows

# Wine, for the Windows suite: one prefix of our own, made once unattended and kept in the build
# tree. Quiet (no debug channels), without Mono and Gecko, which nothing here needs.
WINE_PREFIX=$WINDOWS_BUILD/wine
WINE_SETTINGS=(WINEPREFIX="$WINE_PREFIX" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
# How a Windows program of these builds is run here.
# shellcheck disable=SC2034 # for windows-build.sh
WINE_COMMAND=(env "${WINE_SETTINGS[@]}" wine)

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
    wait_until 60 grep -q holding "$said" 2>/dev/null ||
        { echo "Wine's desktop was not held in time" >&2; return 1; }
}

# Ends Wine's server of our prefix, and every program still running in it.
stop_wine() {
    WINEPREFIX=$WINE_PREFIX wineserver -k 2>/dev/null || true
}
