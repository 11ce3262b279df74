# The set-up of one case of a test driver (tests/e2e/e2e.sh, tests/reliability/reliability.sh,
# tests/package/package.sh), sourced by it: a scratch folder, and whatever the case leaves running
# ended on the way out; failing and noting with the case's name; then the functions any script may
# source (driver_functions.sh: waiting, the program and its banner) and the private X servers of
# xserver.sh.
# shellcheck shell=bash
#
# The driver sets CASE (the case's name, for messages) and START_SECONDS (how long a start may
# take) before it sources this. It may set FAIL_LOGS, the files of WORK whose last lines a failure
# shows, and define stop_helpers, which ends what else it started, before the X server goes.

# What the drivers start would reach for a D-Bus session bus that is not there, or start one of
# its own outside the case's process group; and the cases choose whether a Wayland display is
# named.
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset WAYLAND_DISPLAY

WORK=$(mktemp -d)
FAIL_LOGS=(stderr xvfb.log)

cleanup() {
    if alive; then
        kill -CONT "$PID" 2>/dev/null
        kill -KILL "$PID" 2>/dev/null
        wait "$PID" 2>/dev/null
    fi
    if declare -F stop_helpers >/dev/null; then
        stop_helpers
    fi
    local stopped=yes
    stop_server || stopped=
    rm -rf "$WORK"
    [ -n "$stopped" ] || exit 1
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

fail() {
    echo "FAIL [$CASE]: $* (DISPLAY=${DISPLAY:-})" >&2
    local file
    for file in "${FAIL_LOGS[@]}"; do
        if [ -s "$WORK/$file" ]; then
            echo "--- $file:" >&2
            tail -n 40 "$WORK/$file" >&2
        fi
    done
    exit 1
}

note() { echo "[$CASE] $*"; }

# shellcheck source=tests/support/driver_functions.sh
source "$(dirname "${BASH_SOURCE[0]}")/driver_functions.sh"
# shellcheck source=tests/support/xserver.sh
source "$(dirname "${BASH_SOURCE[0]}")/xserver.sh"
