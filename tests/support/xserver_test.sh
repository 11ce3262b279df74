#!/usr/bin/env bash
# stop_server of xserver.sh, against a real Xvfb: in its turn (holding xserver.sh's lock) it removes
# what a killed server left behind; when another holds the turn for longer than it may wait, it
# still ends its server but leaves the files, which may by then be another server's, and fails.
set -uo pipefail

WORK=$(mktemp -d)
START_SECONDS=60
HOLDER=
fail() {
    echo "FAIL [xserver]: $*" >&2
    exit 1
}
# shellcheck source=tests/support/xserver.sh
source "$(dirname "${BASH_SOURCE[0]}")/xserver.sh"
readonly LOCK="${TMPDIR:-/tmp}/pelmora-test-xvfb.lock"

cleanup() {
    [ -z "$HOLDER" ] || kill "$HOLDER" 2>/dev/null
    stop_server
    rm -rf "$WORK"
}
trap cleanup EXIT

server_files() {
    ls "/tmp/.X$1-lock" "/tmp/.X11-unix/X$1" 2>/dev/null
}

# In turn: a killed server's lock and socket go with it.
start_server
number=$XVFB_NUMBER
pid=$XVFB_PID
[ -n "$(server_files "$number")" ] || fail "Xvfb on :$number made no lock or socket"
stop_server KILL || fail "stop_server failed in its turn"
! kill -0 "$pid" 2>/dev/null || fail "Xvfb on :$number still runs"
[ -z "$(server_files "$number")" ] || fail "left behind in turn: $(server_files "$number")"

# Out of turn: another case holds it (the holder's sleep keeps the lock until it is killed).
start_server
number=$XVFB_NUMBER
pid=$XVFB_PID
(
    exec 6<"$LOCK"
    flock 6
    : >"$WORK/holding"
    exec sleep 30
) &
HOLDER=$!
for _ in $(seq 100); do
    [ -e "$WORK/holding" ] && break
    sleep 0.1
done
[ -e "$WORK/holding" ] || fail "the turn could not be taken for the test"
START_SECONDS=1
if stop_server KILL 2>"$WORK/said"; then
    fail "stop_server went on without its turn"
fi
grep -q "no turn to stop Xvfb on :$number" "$WORK/said" || fail "it did not say why it failed"
! kill -0 "$pid" 2>/dev/null || fail "Xvfb on :$number still runs"
[ -n "$(server_files "$number")" ] || fail "its files were removed out of turn"

# The holder gone, the files are cleared in turn, as the next stop would.
kill "$HOLDER"
wait "$HOLDER" 2>/dev/null
HOLDER=
START_SECONDS=60
take_server_turn || fail "no turn after the holder went"
rm -f "/tmp/.X$number-lock" "/tmp/.X11-unix/X$number"
exec 5>&-
echo "[xserver] passed"
