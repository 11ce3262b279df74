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
# tree. Quiet (no debug channels), without Mono and Gecko, which nothing here needs, and without
# the menu builder, which would write menus and file types into the user's home.
WINE_PREFIX=$WINDOWS_BUILD/wine
WINE_SETTINGS=(WINEPREFIX="$WINE_PREFIX" WINEDEBUG=-all
               "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=")
# How a Windows program of these builds is run here; the windows preset of CMakePresets.json
# gives CTest the same command.
# shellcheck disable=SC2034 # for windows-build.sh
WINE_COMMAND=(env "${WINE_SETTINGS[@]}" wine)
# What the prefix is made with, kept in its stamp: a prefix of another Wine, or of another recipe,
# is made anew.
wine_recipe() {
    echo "$(wine --version 2>/dev/null): home in the prefix, no updates, not managed"
}

# Makes the Wine prefix if there is none yet, or one of another recipe. Its home is a folder of
# its own: the user folders Wine links (Desktop, Documents and the rest) lead there, and nothing is
# made in the user's home. Wine's own update of the prefix, which a newer Wine would run in
# whatever home the program has, is turned off; a newer Wine gets a new prefix instead.
make_wine_prefix() {
    mkdir -p "$WINDOWS_BUILD"
    (
        flock -w 600 9 || { echo "no turn to make the Wine prefix in time" >&2; exit 1; }
        [ "$(cat "$WINE_PREFIX/ready" 2>/dev/null)" = "$(wine_recipe)" ] && exit 0
        echo "windows: making the Wine prefix in $WINE_PREFIX" >&2
        stop_wine
        rm -rf "$WINE_PREFIX"
        mkdir -p "$WINE_PREFIX/home"
        local settings=(env -u DISPLAY -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME
                        HOME="$WINE_PREFIX/home" "${WINE_SETTINGS[@]}")
        if ! { "${settings[@]}" wineboot --init &&
            "${settings[@]}" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f &&
            "${settings[@]}" wineserver -w; } >"$WINDOWS_BUILD/wine.log" 2>&1; then
            tail -n 20 "$WINDOWS_BUILD/wine.log" >&2
            exit 1
        fi
        echo disable >"$WINE_PREFIX/.update-timestamp"
        wine_recipe >"$WINE_PREFIX/ready"
        stop_wine
    ) 9>"$WINDOWS_BUILD/wine.lock"
}

# Makes the Wine prefix where needed, and starts Wine's server for the whole run, warm: a cold
# start costs seconds per program. Windows get no window manager: Wine draws their frames and
# captions itself ("Managed" off), as Windows does, so that the close button, Alt+F4 and the
# window's outer rectangle are Win32's own.
start_wine() {
    make_wine_prefix || return 1
    export "${WINE_SETTINGS[@]}"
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

# Ends Wine's server of our prefix, and every program still running in it. The server leaves the
# folder of its socket behind, with its lock file in it, outside the prefix: that goes too, unless
# a server has its socket there. Debian's Wine names the folder in the prefix's wineserver file (a
# folder of TMPDIR); Wine's own takes /tmp/.wine-UID/server-DEVICE-INODE.
stop_wine() {
    [ -d "$WINE_PREFIX" ] || return 0
    WINEPREFIX=$WINE_PREFIX wineserver -k 2>/dev/null || true
    WINEPREFIX=$WINE_PREFIX wineserver -w 2>/dev/null || true
    local folder
    if [ -f "$WINE_PREFIX/wineserver" ]; then
        folder=${TMPDIR:-/tmp}/$(cat "$WINE_PREFIX/wineserver")
    else
        folder=/tmp/.wine-$(id -u)/server-$(stat -c %D "$WINE_PREFIX")
        folder+=-$(printf %x "$(stat -c %i "$WINE_PREFIX")")
    fi
    [ ! -d "$folder" ] || [ -n "$(find "$folder" -name socket 2>/dev/null)" ] || rm -rf "$folder"
    rmdir "/tmp/.wine-$(id -u)" 2>/dev/null || true
}
