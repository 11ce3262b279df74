# Private X servers for the end-to-end and reliability cases, sourced by their drivers.
# shellcheck shell=bash
#
# The sourcing script provides fail (prints and exits), WORK (its scratch folder) and
# START_SECONDS (how long a start may take); it waits as driver_functions.sh does.
#
# A server that probes a display number already in use removes that server's socket file, so
# Xvfb's own search for a free number (-displayfd alone) breaks a server running beside it. The
# number is chosen here instead, and choosing, starting and stopping take turns under one lock
# (held on fd 5) for every case of every suite: a case's turn is the time it holds that lock.
FIRST_DISPLAY=300
LAST_DISPLAY=499
XVFB_PID=
XVFB_NUMBER=

# shellcheck source=tests/support/driver_functions.sh
source "$(dirname "${BASH_SOURCE[0]}")/driver_functions.sh"

# The first display number from $1 on that no server holds (no lock file, no socket): for a
# server of ours, or a DISPLAY that names a server that is not there.
unused_display_number() {
    local number=$1
    while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
        number=$((number + 1))
    done
    echo "$number"
}

# The lock is open for reading only, which flock needs no more than, so that users who share /tmp
# (a root's tests beside another user's, as scripts/test-release runs them) share it too,
# whichever of them made it.
take_server_turn() {
    local lock=${TMPDIR:-/tmp}/pelmora-test-xvfb.lock
    [ -e "$lock" ] || (umask 0 && : >>"$lock") 2>/dev/null
    exec 5<"$lock"
    flock -w "$START_SECONDS" 5
}

# Starts a private X server and exports DISPLAY; extra arguments go to Xvfb. The screen is
# 1280x1024 with 24-bit colour unless XVFB_SCREEN says otherwise (WIDTHxHEIGHTxDEPTH).
# shellcheck disable=SC2120 # the arguments are optional
start_server() {
    take_server_turn || fail "no turn to start Xvfb in time"
    local number
    number=$(unused_display_number "$FIRST_DISPLAY")
    [ "$number" -le "$LAST_DISPLAY" ] || fail "no free display number"
    : >"$WORK/display"
    # -noreset: a server resets when its last client leaves, and a connection made meanwhile
    # fails; the drivers' polls come and go while the program connects.
    Xvfb ":$number" -displayfd 3 -noreset -screen 0 "${XVFB_SCREEN:-1280x1024x24}" \
        -nolisten tcp "$@" 3>"$WORK/display" 5>&- >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    XVFB_NUMBER=$number
    wait_for "$START_SECONDS" "Xvfb on :$number to take connections" server_ready
    exec 5>&-
    export DISPLAY=":$number"
}

# Whether the server started last takes connections: it writes its display number once it does.
server_ready() {
    grep -qx "$XVFB_NUMBER" "$WORK/display" && return 0
    kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start on :$XVFB_NUMBER"
    return 1
}

# Ends the server with the signal given (TERM by default). A server killed outright leaves its
# lock and socket behind; they are ours and go too, but only in our turn: once our server is gone
# another case may take its number, and files removed then would be that server's. Without a turn
# in time the server is ended all the same, its files are left (the number stays unused), and the
# call fails.
# shellcheck disable=SC2120 # the signal is optional
stop_server() {
    [ -n "$XVFB_PID" ] || return 0
    local turn=yes
    take_server_turn || turn=
    kill "-${1:-TERM}" "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
    if [ -z "$turn" ]; then
        exec 5>&-
        echo "no turn to stop Xvfb on :$XVFB_NUMBER in time; its files are left" >&2
        return 1
    fi
    rm -f "/tmp/.X$XVFB_NUMBER-lock" "/tmp/.X11-unix/X$XVFB_NUMBER"
    exec 5>&-
}
