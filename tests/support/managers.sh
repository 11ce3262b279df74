# Window managers on private X servers, headless, for the end-to-end tests and the benchmarks,
# sourced by their drivers after xserver.sh (start_server, take_server_turn), which driver.sh
# sources too; the driver gives fail, WORK and START_SECONDS, and this waits as
# driver_functions.sh does.
# shellcheck shell=bash disable=SC2034 # the lists are for the scripts that source this
#
# The one list of the managers the tests run the program under, and the Debian packages each
# needs; scripts/common.sh installs them and tests/e2e/CMakeLists.txt reads the list from here.
# weston is a Wayland compositor whose Xwayland is the X server: the program runs on it as on any
# desktop that offers X11 through Xwayland. i3 frames windows but publishes no frame extents; twm
# knows nothing of EWMH.
WINDOW_MANAGERS=(openbox icewm fluxbox xfwm4 metacity mutter kwin i3 twm weston)
declare -A MANAGER_PACKAGES=([openbox]=openbox [icewm]=icewm [fluxbox]=fluxbox [xfwm4]=xfwm4
                            [metacity]=metacity [mutter]=mutter [kwin]=kwin-x11 [i3]=i3-wm
                            [twm]=twm [weston]="weston xwayland")
# What the session managers need besides: a session bus.
MANAGER_SUPPORT_PACKAGES=(dbus-daemon)

MANAGER_PID=    # the manager's process group, while it runs
MANAGER_NAME=

# shellcheck source=tests/support/driver_functions.sh
source "$(dirname "${BASH_SOURCE[0]}")/driver_functions.sh"

# The managers that take over from the one that runs when told to (--replace); the others start
# only once it has ended (twm, and fluxbox, have no such option).
declare -A TAKES_OVER=([openbox]=yes [icewm]=yes [xfwm4]=yes [metacity]=yes [mutter]=yes
                       [kwin]=yes [i3]=yes)

# The command that runs manager $1 on $DISPLAY; with $2 = replace, taking over from the one that
# runs. The desktops' own managers want a session bus, a private one here.
manager_command() {
    local replace=
    [ "${2:-}" = replace ] && replace=--replace
    case $1 in
    openbox) echo openbox --sm-disable $replace ;;
    icewm) echo icewm $replace ;;
    fluxbox) echo fluxbox ;;
    # Its own configuration: without one it starts its first-run wizard, a window of its own.
    i3) echo i3 -c "$WORK/home-i3/config" $replace ;;
    twm) echo twm ;;
    xfwm4) echo dbus-run-session -- xfwm4 --compositor=off $replace ;;
    metacity) echo dbus-run-session -- metacity --compositor=none $replace ;;
    mutter) echo dbus-run-session -- mutter --x11 $replace ;;
    # Its compositing off, as the others': what the tests read of the screen is then the window.
    kwin) echo dbus-run-session -- env KWIN_COMPOSE=N kwin_x11 $replace ;;
    *) fail "no window manager named $1" ;;
    esac
}

# Starts the window manager $1 (replace as $2: taking over from the one that runs, or, for one
# that cannot, once that one has been ended) on the server of $DISPLAY, with a home and a runtime
# folder of its own, in a process group of its own so that all it starts ends with it; waits
# until it runs: its check window names itself.
start_manager() {
    local name=$1 home=$WORK/home-$1
    mkdir -p "$home/bin" "$home/runtime"
    chmod 700 "$home/runtime"
    case $name in
    fluxbox)
        # fluxbox sets the wallpaper through fbsetbg, which finds no program for it here and
        # puts a message box over the screen instead.
        printf '#!/bin/sh\nexit 0\n' >"$home/bin/fbsetbg"
        chmod +x "$home/bin/fbsetbg"
        ;;
    i3) printf '# i3 config file (v4)\nfont pango:monospace 8\n' >"$home/config" ;;
    esac
    [ "$name" != mutter ] || mutter_has_x11 ||
        fail "$(mutter --version | head -n 1) has no X11 mode (--x11): it takes X programs on an" \
            "Xwayland of its own only, so it can neither start on a server that runs already nor" \
            "replace the manager there"
    if [ "${2:-}" = replace ] && [ -n "$MANAGER_PID" ] &&
        { [ -z "${TAKES_OVER[$name]:-}" ] || [ -z "${TAKES_OVER[$MANAGER_NAME]:-}" ]; }; then
        end_manager
    fi
    local command
    read -r -a command <<<"$(manager_command "$name" "${2:-}")"
    # A manager replaced goes on running until it sees it lost: it is the case's to end too.
    [ -n "$MANAGER_PID" ] && REPLACED_PIDS+=("$MANAGER_PID")
    # The others keep the driver's disabled bus: an empty address would have D-Bus start a bus
    # of its own outside the process group.
    HOME=$home XDG_RUNTIME_DIR=$home/runtime PATH="$home/bin:$PATH" \
        setsid "${command[@]}" >>"$WORK/manager.log" 2>&1 </dev/null &
    MANAGER_PID=$!
    MANAGER_NAME=$name
    wait_for "$START_SECONDS" "$name to start" manager_runs "$name"
}
REPLACED_PIDS=()

# Ends the manager that runs, and all it started, as a user or a crash would, by KILL; the server
# gives its windows back to the root.
end_manager() {
    kill -KILL -- "-$MANAGER_PID" 2>/dev/null || true
    wait "$MANAGER_PID" 2>/dev/null || true
    MANAGER_PID=
    MANAGER_NAME=
}

# Whether the window manager started last runs: its process is there and the root's check window
# names itself, and is not the check window of a manager it replaced; twm, which has none, once
# someone redirects the root's windows.
manager_runs() {
    kill -0 "$MANAGER_PID" 2>/dev/null || fail "$1 ended at start"
    if [ "$1" = twm ]; then
        xwininfo -root -events 2>/dev/null | grep -qw SubstructureRedirect
        return
    fi
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
    [ -n "$check" ] && [ "$check" != "${REPLACED_CHECK:-}" ] &&
        xprop -id "$check" _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $check\$"
}

# The check window of the manager running now, before another replaces it.
remember_check_window() {
    REPLACED_CHECK=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null |
        awk '/window id/ { print $NF }')
}

# Whether mutter is an X window manager here too (--x11). From mutter 50 on it is a Wayland
# compositor alone, which runs X programs on an Xwayland of its own, as weston does.
mutter_has_x11() { mutter --help 2>&1 | grep -e --x11 >/dev/null; }

# Starts mutter headless as a Wayland compositor with its Xwayland, a home and a runtime folder
# of its own, and exports the DISPLAY of that X server and the XAUTHORITY that lets clients in, as
# mutter gives them to the command it runs.
start_mutter_xwayland() {
    local home=$WORK/home-mutter
    mkdir -p "$home/runtime"
    chmod 700 "$home/runtime"
    # mutter picks the display number itself: it takes the turn the private servers take.
    take_server_turn || fail "no turn to start mutter in time"
    # shellcheck disable=SC2016 # the command's own settings, as mutter makes them
    HOME=$home XDG_RUNTIME_DIR=$home/runtime setsid dbus-run-session -- mutter --wayland --headless \
        --virtual-monitor 1280x1024 --wayland-display=pelmora-wayland -- \
        sh -c 'echo "$DISPLAY ${XAUTHORITY:-}" >"$0.new" && mv "$0.new" "$0" && exec sleep 86400' \
        "$WORK/mutter-display" >>"$WORK/manager.log" 2>&1 </dev/null 5>&- &
    MANAGER_PID=$!
    MANAGER_NAME=mutter
    MANAGER_SERVER=yes
    wait_for "$START_SECONDS" "mutter's X server" test -s "$WORK/mutter-display"
    exec 5>&-
    local authority
    read -r DISPLAY authority <"$WORK/mutter-display"
    export DISPLAY
    [ -z "$authority" ] || export XAUTHORITY=$authority
    wait_for "$START_SECONDS" "mutter's X server to take connections" xprop -root -len 0 WM_NAME
}
MANAGER_SERVER= # yes while the manager that runs runs the X server too

# Starts weston headless with its Xwayland and a runtime folder of its own, and exports the
# DISPLAY of that X server; Xwayland starts when the first X client connects.
start_weston() {
    local runtime=$WORK/weston-runtime
    mkdir -p "$runtime"
    chmod 700 "$runtime"
    # weston picks the display number itself: it takes the turn the private servers take.
    take_server_turn || fail "no turn to start weston in time"
    XDG_RUNTIME_DIR=$runtime setsid weston --backend=headless-backend.so --xwayland \
        --socket=pelmora-wayland --idle-time=0 >"$WORK/manager.log" 2>&1 </dev/null 5>&- &
    MANAGER_PID=$!
    MANAGER_NAME=weston
    MANAGER_SERVER=yes
    wait_for "$START_SECONDS" "weston's X server" weston_display >/dev/null
    exec 5>&-
    DISPLAY=":$(weston_display)"
    export DISPLAY
}

# The display number of weston's X server, once weston says it listens; fails when weston ended.
weston_display() {
    grep -o 'xserver listening on display :[0-9]*' "$WORK/manager.log" | grep -o '[0-9]*$' &&
        return 0
    kill -0 "$MANAGER_PID" 2>/dev/null || fail "weston ended at start"
    return 1
}

# Starts a native Wayland compositor (weston headless, no X server) and exports WAYLAND_DISPLAY
# and XDG_RUNTIME_DIR for it; DISPLAY is unset.
start_wayland_only() {
    local runtime=$WORK/wayland-runtime
    mkdir -p "$runtime"
    chmod 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime setsid weston --backend=headless-backend.so \
        --socket=pelmora-wayland --idle-time=0 >"$WORK/manager.log" 2>&1 </dev/null &
    MANAGER_PID=$!
    MANAGER_NAME=weston
    wait_for "$START_SECONDS" "weston's socket" test -S "$runtime/pelmora-wayland"
    unset DISPLAY
    export WAYLAND_DISPLAY=pelmora-wayland XDG_RUNTIME_DIR=$runtime
}

# A desktop for the program: manager $1 on a private X server, or the X server of weston, or of
# mutter where it is no X window manager.
start_desktop() {
    if [ "$1" = weston ]; then
        start_weston
    elif [ "$1" = mutter ] && ! mutter_has_x11; then
        start_mutter_xwayland
    else
        start_server
        start_manager "$1"
    fi
}

manager_ended() { ! kill -0 "$MANAGER_PID" 2>/dev/null; }

# Ends every manager started here, with all each started, by KILL: the server goes next, so
# nothing they would tidy matters, and fluxbox at times hangs in its own handler of TERM. A
# compositor that runs the X server (weston, mutter on its Xwayland) alone is asked first: it
# removes its X server's lock and socket as it ends. Safe under set -e (scripts/bench): a manager
# already gone, or ended by the signal, is no failure.
stop_managers() {
    local group
    if [ -n "$MANAGER_SERVER" ] && [ -n "$MANAGER_PID" ]; then
        kill -TERM "$MANAGER_PID" 2>/dev/null || true
        wait_until 5 manager_ended || true
    fi
    # A group already gone, and the status of one killed, are no failure of the caller's, which
    # may run under errexit (scripts/bench).
    for group in "${REPLACED_PIDS[@]}" $MANAGER_PID; do
        kill -KILL -- "-$group" 2>/dev/null || true
        wait "$group" 2>/dev/null || true
    done
    MANAGER_PID=
    MANAGER_SERVER=
    REPLACED_PIDS=()
}
