# What the test drivers and the scripts share, as functions any of them may source, once or again:
# waiting against a deadline, the one way everything here waits; and the program started in the
# background, its end, its exit code and its banner.
# shellcheck shell=bash
#
# The sourcing script provides fail (prints and exits) and, for the program's functions, WORK (a
# scratch folder).

# The banner, exactly those 8 bytes with no line end.
BANNER="no debug"
PID=${PID:-}   # the program, while it runs
CODE=${CODE:-} # its exit code, once it has ended

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds; false
# once SECONDS have passed without.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# wait_for SECONDS WHAT COMMAND...: wait_until, failing when SECONDS have passed, or at once when
# the program, if one was started, ends meanwhile; WHAT names what was awaited.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    wait_until "$seconds" while_alive "$what" "$@" || fail "waited ${seconds}s for $what"
}

# while_alive WHAT COMMAND...: COMMAND's answer; failing instead when the program has ended.
while_alive() {
    local what=$1
    shift
    "$@" && return 0
    [ -z "$PID" ] || alive || fail "the program ended while waiting for $what"
    return 1
}

alive() { [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; }

ended() { ! alive; }

# launch OUT COMMAND...: starts COMMAND in the background as the program, with standard output
# to OUT and standard error to $WORK/stderr.
launch() {
    local out=$1
    shift
    "$@" >"$out" 2>"$WORK/stderr" &
    PID=$!
}

# Waits at most $1 seconds for the program to end, and puts its exit code in CODE.
wait_end() {
    wait_until "$1" ended || fail "the program still runs $1 s after it was asked to end"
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
