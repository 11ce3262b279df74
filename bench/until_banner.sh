#!/usr/bin/env bash
# until_banner.sh COMMAND...: runs COMMAND until it writes its first byte to standard output, then
# ends it with everything it started (a session of its own, Wine's programs included), so that the
# run lasts from its start to its banner. Exits with 1 when the command ends, or has said nothing
# after BANNER_SECONDS (30 unless set), and is ended all the same.
set -u
coproc PROGRAM { exec setsid "$@"; }
pid=$PROGRAM_PID
read -r -N 1 -t "${BANNER_SECONDS:-30}" -u "${PROGRAM[0]}"
said=$?
kill -KILL -- "-$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $((said == 0 ? 0 : 1))
