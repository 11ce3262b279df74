# Window managers on private X servers, headless, for the end-to-end tests and the benchmarks,
# sourced by their drivers after xserver.sh (start_server, take_server_turn), which driver.sh
# sources too; the driver gives fail, WORK and START_SECONDS, and this waits as
# driver_functions.sh does.
# shellcheck shell=bash disable=SC2034 # the lists are for the scripts that source this
#
# What each desktop is and does, the cases' matrix included, is tests/e2e/managers.txt, whose
# header tells the facts; what lives here is how each is started: manager_command, and the
# compositors that run the X server themselves (start_weston, start_mutter_xwayland).
MANAGER_FACTS=$(dirname "${BASH_SOURCE[0]}")/../e2e/managers.txt
# What the session managers need besides: a session bus.
MANAGER_SUPPORT_PACKAGES=(dbus-daemon)

MANAGER_PID=    # the manager's process group, while it runs
MANAGER_NAME=

# shellcheck source=tests/support/driver_functions.sh
source "$(dirname "${BASH_SOURCE[0]}")/driver_functions.sh"

# Whether the package of desktop $1, as installed, is of version $2 or later.
installed_at_least() {
    local package version
    read -r package _ <<<"${MANAGER_PACKAGES[$1]:-}"
    version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null) || return 1
    dpkg --compare-versions "${version#*:}" ge "$2"
}

# The facts, as the version installed here has them: MANAGER_FACT["NAME FACT"] is the value, its
# first word; MANAGER_WORDS["NAME FACT"] all its words, for the facts whose words are the value
# (cases, on several lines, add up). WINDOW_MANAGERS are the desktops with cases, in the file's
# order: the managers the tests run the program under, which the benchmarks run it under too;
# MANAGER_PACKAGES[NAME] the packages each needs, which scripts/common.sh installs.
declare -A MANAGER_FACT=() MANAGER_WORDS=() MANAGER_PACKAGES=()
WINDOW_MANAGERS=()
read_manager_facts() {
    local desktop fact value rest name versioned=()
    while read -r desktop fact value rest; do
        case $desktop in
        "" | "#"*) continue ;;
        *@*)
            versioned+=("$desktop $fact $value${rest:+ $rest}")
            continue
            ;;
        esac
        case $fact in
        package) MANAGER_PACKAGES[$desktop]="$value${rest:+ $rest}" ;;
        cases)
            [ -n "${MANAGER_WORDS["$desktop cases"]:-}" ] || WINDOW_MANAGERS+=("$desktop")
            rest="${MANAGER_WORDS["$desktop cases"]:-} $value${rest:+ $rest}"
            value=${rest# }
            rest=
            ;;
        esac
        MANAGER_FACT["$desktop $fact"]=${value%% *}
        MANAGER_WORDS["$desktop $fact"]="$value${rest:+ $rest}"
    done <"$MANAGER_FACTS"
    # A later version's facts, where that version is installed; after the rest, whose packages
    # tell which is.
    local line
    for line in "${versioned[@]}"; do
        read -r desktop fact value rest <<<"$line"
        name=${desktop%@*}
        installed_at_least "$name" "${desktop#*@}" || continue
        MANAGER_FACT["$name $fact"]=$value
        MANAGER_WORDS["$name $fact"]="$value${rest:+ $rest}"
    done
}
read_manager_facts

# manager_fact NAME FACT: the fact's value, or nothing where the desktop states none.
manager_fact() { echo "${MANAGER_FACT["$1 $2"]:-}"; }

# Whether manager $1 takes over from the one that runs when told to (its replace option).
takes_over() { [ -n "${MANAGER_FACT["$1 replace"]:-}" ]; }

# Whether the manager that runs must be ended before manager $1 starts: one of the two cannot
# hand over.
ends_first() { ! takes_over "$1" || ! takes_over "$MANAGER_NAME"; }

# Whether desktop $1 runs the program on an Xwayland of its own here, as a Wayland compositor:
# always, or where it has no X11 mode (mutter 50 on, whose --help names no --x11).
on_own_xwayland() {
    case $(manager_fact "$1" own-xwayland) in
    always) return 0 ;;
    no-x11) ! "$1" --help 2>&1 | grep -e --x11 >/dev/null ;;
    *) return 1 ;;
    esac
}

# COMMAND: the command that runs manager $1 on $DISPLAY, its home $2 made ready for it: each
# manager's start command, the one thing of a desktop that is not in managers.txt.
manager_command() {
    local home=$2
    case $1 in
    openbox) COMMAND=(openbox --sm-disable) ;;
    icewm) COMMAND=(icewm) ;;
    fluxbox)
        # fluxbox sets the wallpaper through fbsetbg, which finds no program for it here and
        # puts a message box over the screen instead.
        printf '#!/bin/sh\nexit 0\n' >"$home/bin/fbsetbg"
        chmod +x "$home/bin/fbsetbg"
        COMMAND=(fluxbox)
        ;;
    i3)
        # Its own configuration: without one it starts its first-run wizard, a window of its own.
        printf '# i3 config file (v4)\nfont pango:monospace 8\n' >"$home/config"
        COMMAND=(i3 -c "$home/config")
        ;;
    twm) COMMAND=(twm) ;;
    xfwm4) COMMAND=(xfwm4 --compositor=off) ;;
    metacity) COMMAND=(metacity --compositor=none) ;;
    mutter) COMMAND=(mutter --x11) ;;
    # Its compositing off, as the others': what the tests read of the screen is then the window.
    kwin) COMMAND=(env KWIN_COMPOSE=N kwin_x11) ;;
    *) fail "no start command for a window manager named $1" ;;
    esac
}

# BUS: the words that run a command under a session bus of its own, the machine's own session bus
# but listening in the home $1: its socket goes with the case's folder, as a bus ended by KILL with
# its manager's group never removes it.
session_bus() {
    printf '#!/bin/sh\nexec dbus-daemon --address="unix:path=%s/bus" "$@"\n' "$1" >"$1/bin/session-bus"
    chmod +x "$1/bin/session-bus"
    BUS=(dbus-run-session "--dbus-daemon=$1/bin/session-bus" --)
}

# Starts the window manager $1 (replace as $2: taking over from the one that runs, or, for one
# that cannot, once that one has been ended) on the server of $DISPLAY, with a home and a runtime
# folder of its own, under a session bus of its own where it wants one, in a process group of its
# own so that all it starts ends with it; waits until it runs.
start_manager() {
    local name=$1 home=$WORK/home-$1
    mkdir -p "$home/bin" "$home/runtime"
    chmod 700 "$home/runtime"
    if on_own_xwayland "$name"; then
        fail "$("$name" --version 2>&1 | head -n 1) runs X programs on an Xwayland of its own" \
            "only, so it can neither start on a server that runs already nor replace the" \
            "manager there"
    fi
    if [ "${2:-}" = replace ] && [ -n "$MANAGER_PID" ] && ends_first "$name"; then
        end_manager
    fi
    local COMMAND BUS=()
    manager_command "$name" "$home"
    [ "${2:-}" != replace ] || ! takes_over "$name" || COMMAND+=("$(manager_fact "$name" replace)")
    [ "$(manager_fact "$name" bus)" != yes ] || session_bus "$home"
    # A manager replaced goes on running until it sees it lost: it is the case's to end too.
    [ -n "$MANAGER_PID" ] && REPLACED_PIDS+=("$MANAGER_PID")
    # The others keep the driver's disabled bus: an empty address would have D-Bus start a bus
    # of its own outside the process group.
    HOME=$home XDG_RUNTIME_DIR=$home/runtime PATH="$home/bin:$PATH" \
        setsid "${BUS[@]}" "${COMMAND[@]}" >>"$WORK/manager.log" 2>&1 </dev/null &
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
# names itself, and is not the check window of a manager it replaced; one that names none (its
# started-when is redirect), once someone redirects the root's windows.
manager_runs() {
    kill -0 "$MANAGER_PID" 2>/dev/null || fail "$1 ended at start"
    if [ "$(manager_fact "$1" started-when)" = redirect ]; then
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

# Starts mutter headless as a Wayland compositor with its Xwayland, a home, a runtime folder and
# a session bus of its own, and exports the DISPLAY of that X server and the XAUTHORITY that lets
# clients in, as mutter gives them to the command it runs.
start_mutter_xwayland() {
    local home=$WORK/home-mutter BUS
    mkdir -p "$home/bin" "$home/runtime"
    chmod 700 "$home/runtime"
    session_bus "$home"
    # mutter picks the display number itself: it takes the turn the private servers take.
    take_server_turn || fail "no turn to start mutter in time"
    # shellcheck disable=SC2016 # the command's own settings, as mutter makes them
    HOME=$home XDG_RUNTIME_DIR=$home/runtime setsid "${BUS[@]}" mutter --wayland --headless \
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

# A desktop for the program: manager $1 on a private X server, or the compositor $1 with the X
# server of its own.
start_desktop() {
    if on_own_xwayland "$1"; then
        start_own_xwayland "$1"
    else
        start_server
        start_manager "$1"
    fi
}

# The compositor $1 with an Xwayland of its own, which DISPLAY names then.
start_own_xwayland() {
    case $1 in
    weston) start_weston ;;
    mutter) start_mutter_xwayland ;;
    *) fail "no start command for $1 on an Xwayland of its own" ;;
    esac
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
