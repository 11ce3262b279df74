#!/usr/bin/env bash
# The fixtures a CTest run shares among the tests that need them (tests/CMakeLists.txt): the
# tests' X server, and Wine's desktop held on it. A setup test starts each and a cleanup test ends
# it; in between a keeper holds it, in a session of its own out of CTest's reach, and ends it as
# well once the CTest that set it up has gone without its cleanup (a run cut short).
#
#   fixtures.sh display|display-end|wine-desktop|wine-desktop-end FOLDER
#
# The display is the one CTest chose as it began (tests/display.cmake) and gave every test in
# DISPLAY: with PELMORA_TEST_XVFB, the number an Xvfb is started on here; without it, a display
# named by the user in PELMORA_TEST_DISPLAY, which is only checked. FOLDER keeps the keepers' logs.
set -euo pipefail
readonly ACTION=${1:?action} FOLDER=${2:?folder}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/support/driver_functions.sh
source "$HERE/support/driver_functions.sh"

fail() {
    echo "$*" >&2
    exit 1
}

# start_keeper NAME SECONDS: starts NAME's keeper, which watches the CTest that runs this setup
# (our parent), and waits SECONDS at most for it to be ready; fails with its log if it ends first.
start_keeper() {
    local name=$1 seconds=$2
    mkdir -p "$FOLDER"
    end_keeper "$name"
    rm -f "$FOLDER/$name.ready"
    setsid bash "$HERE/fixtures.sh" "$name-keep" "$FOLDER" "$PPID" </dev/null \
        >"$FOLDER/$name.log" 2>&1 &
    local keeper=$!
    if ! wait_until "$seconds" keeper_ready "$name" "$keeper"; then
        cat "$FOLDER/$name.log" >&2
        kill "$keeper" 2>/dev/null || true
        fail "the $name fixture was not ready after ${seconds}s"
    fi
    [ -e "$FOLDER/$name.ready" ] || { cat "$FOLDER/$name.log" >&2; fail "no $name fixture"; }
    cat "$FOLDER/$name.log"
}

# Ready, or ended without being so (which ends the wait too).
keeper_ready() {
    [ -e "$FOLDER/$1.ready" ] || ! kill -0 "$2" 2>/dev/null
}

# end_keeper NAME: ends NAME's keeper, if it still runs, and waits for it, which may take its turn
# to stop the X server.
end_keeper() {
    local name=$1 pid
    pid=$(cat "$FOLDER/$name.pid" 2>/dev/null) || return 0
    rm -f "$FOLDER/$name.pid"
    # The keeper itself, not a process that took its number since.
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$name-keep $FOLDER " || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    wait_until 150 keeper_gone "$pid" || fail "the $name keeper (pid $pid) did not end in time"
    tail -n 1 "$FOLDER/$name.log"
}

keeper_gone() { ! kill -0 "$1" 2>/dev/null; }

# keep_until_ended WATCHED: returns once asked to end (TERM), or once WATCHED has ended.
keep_until_ended() {
    local watched=$1
    ENDING=
    trap 'ENDING=yes' TERM
    while [ -z "$ENDING" ] && kill -0 "$watched" 2>/dev/null; do
        sleep 1 &
        wait $! || true
    done
    trap - TERM
}

# The tests' Xvfb on the number CTest chose, as the drivers start theirs (support/xserver.sh):
# chosen, started and stopped in its turn.
keep_display() {
    local watched=$1 number=${PELMORA_TEST_XVFB:?no display number}
    echo $$ >"$FOLDER/display.pid"
    WORK=$FOLDER
    START_SECONDS=60
    # shellcheck source=tests/support/xserver.sh
    source "$HERE/support/xserver.sh"
    FIRST_DISPLAY=$number
    LAST_DISPLAY=$number
    [ "$(unused_display_number "$number")" = "$number" ] ||
        fail "display :$number, free as CTest began, has been taken since: run the tests again"
    start_server
    echo "the tests' Xvfb on :$number (pid $XVFB_PID)"
    : >"$FOLDER/display.ready"
    keep_until_ended "$watched"
    stop_server
    echo "the tests' Xvfb on :$number ended"
}

# The CTest runs that hold Wine's desktop, one file each, named by its process: a nested run (a
# test that runs CTest on another Windows build, with the same prefix) holds it with the run
# around it, and the last to leave ends Wine. Those that ended without leaving are dropped.
wine_users() {
    local file
    for file in "$WINDOWS_BUILD/wine-users"/*; do
        [ -e "$file" ] || continue
        if kill -0 "${file##*/}" 2>/dev/null; then echo "${file##*/}"; else rm -f "$file"; fi
    done
}

# Wine's server, warm, with its desktop held on the tests' display (scripts/wine.sh).
keep_wine_desktop() {
    local watched=$1
    echo $$ >"$FOLDER/wine-desktop.pid"
    # shellcheck source=scripts/wine.sh
    source "$HERE/../scripts/wine.sh"
    [ -f "$WINDOWS_BUILD/tests/windrive.exe" ] ||
        fail "no $WINDOWS_BUILD/tests/windrive.exe, which holds Wine's desktop: the windows" \
            "preset builds it (cmake --workflow --preset windows)"
    mkdir -p "$WINDOWS_BUILD/wine-users"
    (
        flock -w 600 8 || fail "no turn at Wine's desktop in time"
        if [ -z "$(wine_users)" ]; then
            # What is left of a run of this prefix goes first: a server started without the
            # desktop, by CTest listing the suites' cases, would make it without a display.
            # What is started keeps no copy of the lock.
            (
                exec 8>&-
                stop_wine
                start_wine && hold_wine_desktop
            ) || exit 1
            echo "Wine's desktop held on $DISPLAY"
        else
            echo "Wine's desktop held already, for CTest $(wine_users | tr '\n' ' ')"
        fi
        : >"$WINDOWS_BUILD/wine-users/$watched"
    ) 8>"$WINDOWS_BUILD/wine-users.lock"
    : >"$FOLDER/wine-desktop.ready"
    keep_until_ended "$watched"
    (
        flock -w 600 8 || fail "no turn at Wine's desktop in time"
        rm -f "$WINDOWS_BUILD/wine-users/$watched"
        if [ -z "$(wine_users)" ]; then
            (exec 8>&- && stop_wine)
            echo "Wine ended"
        else
            echo "Wine's desktop left to CTest $(wine_users | tr '\n' ' ')"
        fi
    ) 8>"$WINDOWS_BUILD/wine-users.lock"
}

case $ACTION in
display)
    if [ -z "${PELMORA_TEST_XVFB:-}" ]; then
        xdpyinfo >/dev/null 2>&1 ||
            fail "DISPLAY=${DISPLAY:-}, named in PELMORA_TEST_DISPLAY, takes no connection"
        echo "the tests run on $DISPLAY (PELMORA_TEST_DISPLAY)"
        exit 0
    fi
    start_keeper display 90
    xdpyinfo >/dev/null || fail "the tests' Xvfb on $DISPLAY takes no connection"
    ;;
display-end) end_keeper display ;;
wine-desktop) start_keeper wine-desktop 540 ;;
wine-desktop-end) end_keeper wine-desktop ;;
display-keep) keep_display "${3:?watched process}" ;;
wine-desktop-keep) keep_wine_desktop "${3:?watched process}" ;;
*) fail "usage: fixtures.sh display|display-end|wine-desktop|wine-desktop-end FOLDER" ;;
esac
