#!/usr/bin/env bash
# Reliability cases of the real pelmora binary: input storms, closing requests, the X server going
# away, signals, and leak checks under valgrind.
#
#   reliability.sh CASE
#
# Paths come from the environment (tests/reliability/CMakeLists.txt sets them): PELMORA,
# PELMORA_PLANTED, HEADLESS, HEADLESS_PLANTED, XDRIVE, FRAME_PROBE, KEEP_LIBRARIES, SUPPRESSIONS,
# and SANITIZER_RUNTIME (empty unless the build is sanitized).
#
# Every case that needs a display starts an X server of its own, so cases that run side by side
# never share the keyboard focus or the pointer. The program runs with two preloads: the frame
# probe, which counts from outside the frames it shows and the input events it takes (see
# frame_probe.cpp), and keep_libraries, which keeps unloaded libraries' symbols for leak reports.
# Every wait polls against a deadline; whatever a case leaves running is ended on the way out.
set -uo pipefail
# A check takes what it searches whole (a here-string): under pipefail, a writer whose reader
# stopped at its first match dies of SIGPIPE and the pipeline fails on a match.
export LC_ALL=C

readonly CASE=${1:?case}
: "${PELMORA:?}" "${PELMORA_PLANTED:?}" "${HEADLESS:?}" "${HEADLESS_PLANTED:?}" "${XDRIVE:?}"
: "${FRAME_PROBE:?}" "${KEEP_LIBRARIES:?}" "${SUPPRESSIONS:?}"
SANITIZER_RUNTIME=${SANITIZER_RUNTIME:-}

# Generous for a sanitizer build or valgrind on a loaded two-core machine; a healthy run needs a
# fraction. An ending must come within END_SECONDS of its cause: that is "promptly", and more
# means a hang.
readonly START_SECONDS=90
readonly VALGRIND_START_SECONDS=150
readonly END_SECONDS=20
readonly VALGRIND_END_SECONDS=60

readonly TITLE=Pelmora
# Valgrind's exit code for a leak or error it counts; the program's own codes are 0 and 1.
readonly VALGRIND_FAILED=99
# shellcheck disable=SC2054 # the commas are inside valgrind's option values
readonly VALGRIND_LEAK_CHECK=(--leak-check=full --errors-for-leak-kinds=definite,indirect,possible
                              --show-leak-kinds=definite,indirect,possible --num-callers=40
                              "--error-exitcode=$VALGRIND_FAILED")

# shellcheck source=tests/support/driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/driver.sh"
FAIL_LOGS=(stdout stderr frames probe valgrind.log xvfb.log)

# The preloads for the program: a sanitizer's runtime must come first.
preloads() {
    local list="$KEEP_LIBRARIES:$FRAME_PROBE"
    [ -n "$SANITIZER_RUNTIME" ] && list="$SANITIZER_RUNTIME:$list"
    echo "$list"
}

# Starts a command (the program, or valgrind with it) in the background with the preloads, the
# probe's files in $WORK, standard output to $WORK/stdout, and Ctrl+C's default action restored
# (a background job of a script starts with SIGINT ignored).
start_program() {
    launch "$WORK/stdout" env --default-signal=INT LD_PRELOAD="$(preloads)" \
        PELMORA_PROBE_REPORT="$WORK/probe" PELMORA_PROBE_COUNT="$WORK/frames" \
        ${PROBE_HOLD:+PELMORA_PROBE_HOLD="$PROBE_HOLD"} "$@"
}

frames() {
    local count
    # None yet, before the probe writes its first count.
    count=$({ tr -d ' \n' <"$WORK/frames"; } 2>/dev/null)
    echo "${count:-0}"
}

# Whether the program has shown at least $1 frames.
shown_frames() {
    [ "$(frames)" -ge "$1" ]
}

# Waits until the window is up and the program has shown at least $1 frames (the count so far is
# in the frames file).
wait_frames() {
    local want=$1 seconds=${2:-$START_SECONDS}
    wait_for "$seconds" "frame $want" shown_frames "$want"
    "$XDRIVE" wait "$TITLE" "$seconds" >/dev/null || fail "no window named $TITLE"
}

# Waits for the probe to hold the program at its first poll, before any frame.
wait_hold() {
    wait_for "$START_SECONDS" "its first poll for messages" test -e "$PROBE_HOLD.ready"
}

# One count of the probe's report: swaps, keydowns, keyups, escapes, swaps_before_escape, gaps,
# frames_between.
probe() {
    [ -s "$WORK/probe" ] || fail "the probe wrote no report: the program did not end normally"
    awk -v name="$1" '$1 == name { print $2 }' "$WORK/probe"
}

# The probe's whole report on one line.
probe_report() {
    tr '\n' ' ' <"$WORK/probe"
}

# The end of a run asked to end: promptly, with 0, the banner out and nothing on standard error.
expect_orderly_end() {
    wait_end "$END_SECONDS"
    expect_code 0
    expect_banner
    expect_quiet
    note "probe: $(probe_report)"
}

# --- storms ------------------------------------------------------------------------------------

readonly STORM_PRESSES=10000 STORM_BURSTS=5

# Ten thousand key presses, each with its release and a pointer motion, sent as fast as the server
# takes them: half in one burst while the program is held still, so that all of it waits in the
# queue at once, the rest in bursts while it runs, each once the program has drawn a frame since
# the last; then Escape. Every press and every release reaches the program (the motions are none
# of its input), frames are drawn between the storm's messages, and Escape still ends it with 0.
case_storm_input() {
    local queued=$((STORM_PRESSES / 2))
    local burst=$(((STORM_PRESSES - queued) / (STORM_BURSTS - 1)))
    start_server
    start_program "$PELMORA"
    wait_frames 1
    kill -STOP "$PID"
    "$XDRIVE" storm "$TITLE" "$queued" || fail "the queued storm could not be sent"
    kill -CONT "$PID"
    local sent=$queued
    while [ "$sent" -lt "$STORM_PRESSES" ]; do
        wait_frames $(($(frames) + 1))
        "$XDRIVE" storm "$TITLE" "$burst" || fail "a burst of the storm could not be sent"
        sent=$((sent + burst))
    done
    alive || fail "the program ended during the storm"
    # Frames after the storm, before the Escape: the queue has run empty again.
    wait_frames $(($(frames) + 5))
    "$XDRIVE" key "$TITLE" Escape || fail "cannot press Escape"
    expect_orderly_end
    [ "$(probe keydowns)" -eq "$STORM_PRESSES" ] ||
        fail "$(probe keydowns) of $STORM_PRESSES key presses reached the program"
    [ "$(probe keyups)" -eq "$STORM_PRESSES" ] ||
        fail "$(probe keyups) of $STORM_PRESSES key releases reached the program"
    # Each burst came after a frame drawn since the one before.
    [ "$(probe gaps)" -ge $((STORM_BURSTS - 1)) ] ||
        fail "frames were drawn between the storm's messages only $(probe gaps) times"
    [ "$(probe escapes)" -eq 1 ] || fail "Escape was taken $(probe escapes) times"
}

# Two close requests in a row, as from an impatient user or window manager: one orderly end.
case_storm_close_twice() {
    start_server
    start_program "$PELMORA"
    wait_frames 1
    "$XDRIVE" close "$TITLE" 2 || fail "cannot send the close requests"
    expect_orderly_end
}

# Escape already waiting when the loop makes its first pass: the program ends with 0, having drawn
# no frame, and its banner is out.
case_storm_escape_before_first_frame() {
    PROBE_HOLD=$WORK/hold
    start_server
    start_program "$PELMORA"
    wait_hold
    "$XDRIVE" key "$TITLE" Escape || fail "cannot press Escape"
    : >"$PROBE_HOLD.go"
    expect_orderly_end
    [ "$(probe swaps)" -eq 0 ] || fail "$(probe swaps) frames were drawn"
    [ "$(probe escapes)" -eq 1 ] || fail "Escape was taken $(probe escapes) times"
}

# --- faults ------------------------------------------------------------------------------------

# The program's X server goes away under it: the program ends at once with 1 and says in its one
# line on standard error that it lost the display, naming it, and the banner it had written stays
# written.
expect_display_lost() {
    wait_end "$END_SECONDS"
    expect_code 1
    expect_banner
    [ "$(cat "$WORK/stderr")" = "pelmora: the run cannot go on: the connection to the X server at DISPLAY=$DISPLAY was lost" ] ||
        fail "standard error is not the one line expected"
    note "exit code $CODE: $(cat "$WORK/stderr")"
}

# $1: the signal with which the server ends (TERM: an orderly shutdown that closes every
# connection; KILL: the connections just break), in its turn (holding xserver.sh's lock).
x_gone_while_drawing() {
    start_server
    start_program "$PELMORA"
    wait_frames 10
    stop_server "$1" || fail "the X server could not be stopped in turn"
    expect_display_lost
}

# Killed while the program is held before its first frame: the first poll meets a dead server.
case_fault_x_killed_before_first_frame() {
    PROBE_HOLD=$WORK/hold
    start_server
    start_program "$PELMORA"
    wait_hold
    stop_server KILL || fail "the X server could not be stopped in turn"
    : >"$PROBE_HOLD.go"
    expect_display_lost
}

# Ctrl+C, kill and a closed terminal (SIGHUP): no handler is installed, so the default action
# ends the process, by that signal, at once; the banner, written and flushed before the first
# frame, is not lost. $2 is when: while-drawing, or before-first-frame (held at the first poll,
# just after the banner).
signal_case() {
    local signal=$1 number
    number=$(kill -l "$1")
    [ "$2" = before-first-frame ] && PROBE_HOLD=$WORK/hold
    start_server
    start_program "$PELMORA"
    if [ "$2" = before-first-frame ]; then
        wait_hold
    else
        wait_frames 10
    fi
    kill "-$signal" "$PID"
    wait_end "$END_SECONDS"
    expect_code $((128 + number))
    expect_banner
    note "ended by SIG$signal (exit code $CODE)"
}

# --- leaks -------------------------------------------------------------------------------------

# The physics alone: no leak of any kind, still-reachable blocks included, and no error.
headless_leak_check() {
    CODE=0
    valgrind --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all \
        --error-exitcode=$VALGRIND_FAILED --log-file="$WORK/valgrind.log" "$1" || CODE=$?
}

case_leak_headless() {
    headless_leak_check "$HEADLESS"
    expect_code 0
    grep -q "All heap blocks were freed -- no leaks are possible" "$WORK/valgrind.log" ||
        fail "blocks still in use at the end"
    note "$(grep -E 'total heap usage' "$WORK/valgrind.log" | sed 's/^==[0-9]*== *//')"
}

# The same with one block kept to the end in a function of ours: the check must fail on it.
case_leak_headless_planted() {
    headless_leak_check "$HEADLESS_PLANTED"
    expect_code "$VALGRIND_FAILED"
    grep -q keepABlock <<<"$(grep -A3 "still reachable in loss record" "$WORK/valgrind.log")" ||
        fail "valgrind failed, but not on the planted block"
    note "caught: $(grep -m1 'still reachable in loss record' "$WORK/valgrind.log" |
        sed 's/^==[0-9]*== *//')"
}

# The real program under valgrind for a few dozen frames, ended by Escape: no definite, indirect
# or possible leak and no error. $1: the binary.
readonly LEAK_FRAMES=30
program_leak_check() {
    start_server
    start_program valgrind "${VALGRIND_LEAK_CHECK[@]}" --suppressions="$SUPPRESSIONS" \
        --log-file="$WORK/valgrind.log" "$1"
    wait_frames "$LEAK_FRAMES" "$VALGRIND_START_SECONDS"
    "$XDRIVE" key "$TITLE" Escape || fail "cannot press Escape"
    wait_end "$VALGRIND_END_SECONDS"
    expect_banner
    note "probe: $(probe_report)"
    note "$(grep -E 'ERROR SUMMARY' "$WORK/valgrind.log" | sed 's/^==[0-9]*== *//')"
}

case_leak_program() {
    program_leak_check "$PELMORA"
    expect_code 0
    grep -qE "definitely lost: 0 bytes|no leaks are possible" "$WORK/valgrind.log" ||
        fail "no clean leak summary"
}

# The program with blocks lost in its own start-up: the same check must fail, and point at us.
case_leak_program_planted() {
    program_leak_check "$PELMORA_PLANTED"
    expect_code "$VALGRIND_FAILED"
    grep -q startScene <<<"$(grep -A6 "definitely lost in loss record" "$WORK/valgrind.log")" ||
        fail "valgrind failed, but not on the leak planted under startScene"
    note "caught: $(grep -m1 'definitely lost in loss record' "$WORK/valgrind.log" |
        sed 's/^==[0-9]*== *//')"
}

# The same in the sanitizer build, under LeakSanitizer with the suppressions of its runs (which
# match a name in any frame of a report): it must fail on the blocks planted, and point at us.
case_leak_sanitizer_planted() {
    [ -n "$SANITIZER_RUNTIME" ] || fail "the sanitizer build's case, in a build without them"
    start_server
    start_program "$PELMORA_PLANTED"
    wait_frames 5
    "$XDRIVE" key "$TITLE" Escape || fail "cannot press Escape"
    wait_end "$END_SECONDS"
    [ "$CODE" -ne 0 ] || fail "LeakSanitizer let the planted leak pass"
    grep -q startScene <<<"$(grep -A8 '^Direct leak of' "$WORK/stderr")" ||
        fail "the run failed, but not on the leak planted under startScene"
    note "caught: $(grep -m1 '^Direct leak of' "$WORK/stderr")"
}

# The failure paths of start-up: the program gives up with 1 and one clear line, leaking nothing.
# $1: what is missing (display: DISPLAY names a server that is not there; glx: a server without
# the GLX extension).
failed_start_leak_check() {
    local want number
    if [ "$1" = display ]; then
        number=$(unused_display_number 4900)
        export DISPLAY=":$number"
        want="cannot create the window: no display could be opened (no X server answered at DISPLAY=$DISPLAY)"
    else
        start_server -extension GLX
        want="cannot create the OpenGL context: "
    fi
    start_program valgrind "${VALGRIND_LEAK_CHECK[@]}" --suppressions="$SUPPRESSIONS" \
        --log-file="$WORK/valgrind.log" "$PELMORA"
    wait_end "$VALGRIND_END_SECONDS"
    expect_code 1
    [ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "not one line on standard error"
    grep -qF "pelmora: $want" "$WORK/stderr" || fail "not the expected message"
    [ ! -s "$WORK/stdout" ] || fail "wrote to standard output"
    note "$(cat "$WORK/stderr")"
    note "$(grep -E 'ERROR SUMMARY' "$WORK/valgrind.log" | sed 's/^==[0-9]*== *//')"
}

case $CASE in
storm-input) case_storm_input ;;
storm-close-twice) case_storm_close_twice ;;
storm-escape-before-first-frame) case_storm_escape_before_first_frame ;;
fault-x-gone-while-drawing) x_gone_while_drawing TERM ;;
fault-x-killed-while-drawing) x_gone_while_drawing KILL ;;
fault-x-killed-before-first-frame) case_fault_x_killed_before_first_frame ;;
fault-sigint-while-drawing) signal_case INT while-drawing ;;
fault-sigterm-while-drawing) signal_case TERM while-drawing ;;
fault-sighup-while-drawing) signal_case HUP while-drawing ;;
fault-sigint-before-first-frame) signal_case INT before-first-frame ;;
leak-headless) case_leak_headless ;;
leak-headless-planted) case_leak_headless_planted ;;
leak-program) case_leak_program ;;
leak-program-planted) case_leak_program_planted ;;
leak-sanitizer-planted) case_leak_sanitizer_planted ;;
leak-failed-start-no-display) failed_start_leak_check display ;;
leak-failed-start-no-glx) failed_start_leak_check glx ;;
*) fail "no such case" ;;
esac
note passed
