# What the test drivers share (tests/e2e/e2e.sh, tests/reliability/reliability.sh,
# tests/package/package.sh), sourced by them: a scratch folder, and whatever a case leaves running
# ended on the way out; failing and noting; waiting against deadlines; the program started in the
# background, its end and its banner; and the private X servers of xserver.sh.
# shellcheck shell=bash
#
# The driver sets CASE (the case's name, for messages) and START_SECONDS (how long a start may
# take) before it sources this. It may set FAIL_LOGS, the files of WORK whose last lines a failure
# shows, and define stop_helpers, which ends what else it started, before the X server goes.

# SDL would look for a D-Bus session bus that is not there, and leak when it cannot; and the
# program chooses its video driver itself.
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

# The banner, exactly those 8 bytes with no line end.
readonly BANNER="no debug"

WORK=$(mktemp -d)
PID=  # the program, while it runs
CODE= # its exit code, once it has ended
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

alive() { [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; }

# wait_for SECONDS WHAT COMMAND...: runs COMMAND every tenth of a second until it succeeds. Fails
# when SECONDS have passed, or at once when the program, if one was started, ends meanwhile; WHAT
# names what was awaited.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ -z "$PID" ] || alive || fail "the program ended while waiting for $what"
        [ "$SECONDS" -lt "$end" ] || fail "waited ${seconds}s for $what"
        sleep 0.1
    done
}

# launch OUT COMMAND...: starts COMMAND in the background as the case's program, with standard
# output to OUT and standard error to $WORK/stderr.
launch() {
    local out=$1
    shift
    "$@" >"$out" 2>"$WORK/stderr" &
    PID=$!
}

# Waits at most $1 seconds for the program to end, and puts its exit code in CODE.
wait_end() {
    local end=$((SECONDS + $1))
    while alive; do
        [ "$SECONDS" -lt "$end" ] || fail "the program still runs $1 s after it was asked to end"
        sleep 0.05
    done
    CODE=0
    wait "$PID" || CODE=$?
    PID=
}

expect_code() {
    [ "$CODE" -eq "$1" ] || fail "exit code $CODE, expected $1"
}

# Whether all of the banner is in $WORK/stdout.
banner_written() {
    [ "$(stat -c %s "$WORK/stdout")" -ge ${#BANNER} ]
}

# The banner, exactly, and nothing else in $WORK/stdout; $1, if given, says when.
# shellcheck disable=SC2120 # when is optional
expect_banner() {
    printf '%s' "$BANNER" | cmp -s - "$WORK/stdout" ||
        fail "standard output holds '$(od -An -c "$WORK/stdout")'${1:+ $1}, expected the banner"
}

expect_quiet() {
    [ ! -s "$WORK/stderr" ] || fail "the program wrote to standard error"
}

# shellcheck source=tests/support/xserver.sh
source "$(dirname "${BASH_SOURCE[0]}")/xserver.sh"
