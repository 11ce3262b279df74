#!/usr/bin/env bash
# End-to-end checks of the real pelmora binary in a real X session.
#
#   e2e.sh CASE PELMORA XDRIVE [PRELOAD]
#
# PRELOAD, given in the sanitizer build, is a library preloaded into pelmora (support/keep_libraries.cpp).
#
# Each case starts an X server of its own (Xvfb), so cases that run side by side never share a
# window's place, the keyboard focus or the pixels on screen, and nothing depends on a real screen.
# Every wait polls against a deadline; whatever the case leaves running is ended on the way out.
set -uo pipefail
export LC_ALL=C

readonly CASE=${1:?case}
readonly PELMORA=${2:?path of pelmora}
readonly XDRIVE=${3:?path of xdrive}
readonly PRELOAD=${4:-}

# How pelmora is started, and the part of its window that shows its frames: the whole window
# here; e2e_windows.sh starts it under Wine and narrows the part to the client area.
PELMORA_COMMAND=("$PELMORA")
PICTURE_PART=

# The environment pelmora runs in, besides the case's own. ASan insists on coming first among the
# libraries unless told that a preloaded one intercepts nothing of its.
PELMORA_ENV=()
if [ -n "$PRELOAD" ]; then
    PELMORA_ENV=(LD_PRELOAD="$PRELOAD" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
fi

# SDL would look for a D-Bus session bus that is not there.
export DBUS_SESSION_BUS_ADDRESS=disabled:
unset SDL_VIDEODRIVER

# Generous for a sanitizer build on a loaded two-core machine; a healthy run needs a fraction.
readonly START_SECONDS=60
readonly EXIT_SECONDS=30

# What the window must be: its place and client size (no window manager runs, so no frame).
readonly WINDOW_X=200 WINDOW_Y=200 WINDOW_W=640 WINDOW_H=480

WORK=$(mktemp -d)
PID=
WINDOW=

cleanup() {
    if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then
        kill -CONT "$PID" 2>/dev/null
        kill -KILL "$PID" 2>/dev/null
        wait "$PID" 2>/dev/null
    fi
    stop_server
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' TERM INT HUP

fail() {
    echo "FAIL [$CASE]: $* (DISPLAY=${DISPLAY:-})" >&2
    if [ -s "$WORK/xvfb.log" ]; then
        echo "--- Xvfb:" >&2
        tail -n 5 "$WORK/xvfb.log" >&2
    fi
    if [ -s "$WORK/stderr" ]; then
        echo "--- pelmora's standard error:" >&2
        cat "$WORK/stderr" >&2
    fi
    exit 1
}

note() { echo "[$CASE] $*"; }

alive() { kill -0 "$PID" 2>/dev/null; }

source "$(dirname "${BASH_SOURCE[0]}")/../support/xserver.sh"

# Starts pelmora in the background with standard output to $1 (a file by default).
start_pelmora() {
    local out=${1:-$WORK/stdout}
    env "${PELMORA_ENV[@]}" "${PELMORA_COMMAND[@]}" >"$out" 2>"$WORK/stderr" &
    PID=$!
}

# Waits for the one visible window named exactly "Pelmora" that belongs to our process.
wait_window() {
    local end=$((SECONDS + START_SECONDS))
    local found
    while :; do
        alive || fail "pelmora ended before its window appeared"
        found=$(xdotool search --all --onlyvisible --pid "$PID" --name '^Pelmora$' 2>/dev/null)
        if [ -n "$found" ]; then
            [ "$(wc -l <<<"$found")" -eq 1 ] || fail "more than one window: $found"
            WINDOW=$found
            return 0
        fi
        [ "$SECONDS" -lt "$end" ] || fail "no window named Pelmora in time"
        sleep 0.1
    done
}

# Waits for the process to end and checks its exit code.
expect_exit() {
    local want=$1
    local end=$((SECONDS + EXIT_SECONDS))
    while alive; do
        [ "$SECONDS" -lt "$end" ] || fail "pelmora still runs ${EXIT_SECONDS}s after the request"
        sleep 0.1
    done
    local code=0
    wait "$PID" || code=$?
    PID=
    [ "$code" -eq "$want" ] || fail "exit code $code, expected $want"
}

# One "name value" of the window's picture, as xdrive reports it.
picture() {
    "$XDRIVE" picture "$WINDOW" ${PICTURE_PART:+"$PICTURE_PART"} >"$WORK/picture" ||
        fail "cannot read the window's pixels"
}
fact() { awk -v name="$1" '$1 == name { print $2 }' "$WORK/picture"; }

# Proves that frames are being drawn: with the process held still, the window is painted white;
# once it goes on, a new frame must cover the white.
expect_frames() {
    kill -STOP "$PID"
    "$XDRIVE" fill "$WINDOW" ${PICTURE_PART:+"$PICTURE_PART"} || fail "cannot paint the window"
    picture
    [ "$(fact white)" -eq $(($(fact width) * $(fact height))) ] || fail "the white mark did not take"
    kill -CONT "$PID"
    local end=$((SECONDS + START_SECONDS))
    while :; do
        alive || fail "pelmora ended while drawing"
        picture
        [ "$(fact white)" -eq 0 ] && return 0
        [ "$SECONDS" -lt "$end" ] || fail "no new frame covered the window in time"
        sleep 0.1
    done
}

# xdotool delivers the keys to this window itself, focus or not. After the last key of a quit the
# window is gone, and the key-up that follows fails; only the program's answer counts.
send_keys() { xdotool key --window "$WINDOW" --delay 20 "$@" 2>/dev/null || true; }

# The banner, exactly those 8 bytes with no line end.
readonly BANNER="no debug"

case_window() {
    start_server
    start_pelmora
    wait_window
    local info
    info=$(xwininfo -id "$WINDOW") || fail "xwininfo failed"
    local x y w h state
    x=$(awk -F: '/Absolute upper-left X/ { gsub(/ /, "", $2); print $2 }' <<<"$info")
    y=$(awk -F: '/Absolute upper-left Y/ { gsub(/ /, "", $2); print $2 }' <<<"$info")
    w=$(awk -F: '/^ *Width/ { gsub(/ /, "", $2); print $2 }' <<<"$info")
    h=$(awk -F: '/^ *Height/ { gsub(/ /, "", $2); print $2 }' <<<"$info")
    state=$(awk -F: '/Map State/ { gsub(/ /, "", $2); print $2 }' <<<"$info")
    note "window $WINDOW at ($x, $y), ${w}x${h}, $state"
    [ "$x,$y" = "$WINDOW_X,$WINDOW_Y" ] || fail "window at ($x, $y), expected ($WINDOW_X, $WINDOW_Y)"
    [ "${w}x${h}" = "${WINDOW_W}x${WINDOW_H}" ] ||
        fail "window is ${w}x${h}, expected ${WINDOW_W}x${WINDOW_H}"
    [ "$state" = IsViewable ] || fail "window map state $state"

    local props
    props=$(xprop -id "$WINDOW" WM_NAME _NET_WM_NAME WM_NORMAL_HINTS) || fail "xprop failed"
    grep -qx 'WM_NAME(STRING) = "Pelmora"' <<<"$props" || fail "WM_NAME: $props"
    grep -qx '_NET_WM_NAME(UTF8_STRING) = "Pelmora"' <<<"$props" || fail "_NET_WM_NAME: $props"
    # Not resizable: a window manager is told the least and the most size are both this one.
    grep -q "minimum size: $WINDOW_W by $WINDOW_H" <<<"$props" || fail "no fixed minimum: $props"
    grep -q "maximum size: $WINDOW_W by $WINDOW_H" <<<"$props" || fail "no fixed maximum: $props"

    expect_frames
    send_keys Escape
    expect_exit 0
}

# The banner comes through a pipe while the program runs, then frames, and nothing more follows.
case_banner_pipe() {
    start_server
    mkfifo "$WORK/pipe"
    start_pelmora "$WORK/pipe"
    exec 4<"$WORK/pipe"
    local banner=
    read -r -N ${#BANNER} -t "$START_SECONDS" -u 4 banner
    [ "$banner" = "$BANNER" ] || fail "banner through the pipe was '$banner'"
    alive || fail "pelmora ended with the banner; it was not written while running"
    wait_window
    expect_frames
    send_keys Escape
    expect_exit 0
    local rest
    rest=$(timeout 10 cat <&4 | od -An -c) || fail "the pipe did not close"
    [ -z "$rest" ] || fail "more output after the banner:$rest"
}

# The same into a file: all 8 bytes there while the program still runs, and no more after it ends.
case_banner_file() {
    start_server
    start_pelmora "$WORK/stdout"
    local end=$((SECONDS + START_SECONDS))
    until [ "$(stat -c %s "$WORK/stdout")" -ge ${#BANNER} ]; do
        alive || fail "pelmora ended before the banner was in the file"
        [ "$SECONDS" -lt "$end" ] || fail "no banner in the file in time"
        sleep 0.1
    done
    alive || fail "pelmora ended with the banner; it was not written while running"
    printf '%s' "$BANNER" | cmp -s - "$WORK/stdout" ||
        fail "file holds '$(od -An -c "$WORK/stdout")' while running"
    wait_window
    expect_frames
    send_keys Escape
    expect_exit 0
    printf '%s' "$BANNER" | cmp -s - "$WORK/stdout" ||
        fail "file holds '$(od -An -c "$WORK/stdout")' after the run"
}

# Every key but Escape and Alt+F4, Ctrl+C and other Alt and Ctrl chords among them, does nothing:
# the program goes on drawing, its window stays as it was, and Escape still ends it.
case_other_keys() {
    start_server
    start_pelmora
    wait_window
    local before after
    before=$(xwininfo -id "$WINDOW" | grep -E 'Absolute|Width|Height|Map State')
    # Held still while the keys are sent, so that all of them wait in its queue at once.
    kill -STOP "$PID"
    send_keys a Return space Tab BackSpace F1 F4 F12 Left Delete shift+a ctrl+c ctrl+q alt+x \
        alt+F5 super+q
    kill -CONT "$PID"
    # Twice: the first new frame may be one begun before the keys were taken.
    expect_frames
    expect_frames
    alive || fail "pelmora ended after the keys"
    after=$(xwininfo -id "$WINDOW" | grep -E 'Absolute|Width|Height|Map State') ||
        fail "the window is gone after the keys"
    [ "$before" = "$after" ] || fail "the window changed: $before / $after"
    [ ! -s "$WORK/stderr" ] || fail "pelmora wrote to standard error"
    send_keys Escape
    expect_exit 0
}

# The ways to ask the program to end that only some systems have (e2e_windows.sh).
ask_to_quit() { fail "no way to quit named $1"; }

# Each way to ask the program to end: it stops with exit code 0 and says nothing more.
quit_case() {
    start_server
    start_pelmora
    wait_window
    expect_frames
    case $1 in
    escape) send_keys Escape ;;
    alt-f4) send_keys alt+F4 ;;
    wm-close) "$XDRIVE" close "$WINDOW" || fail "cannot send the close request" ;;
    *) ask_to_quit "$1" ;;
    esac
    expect_exit 0
    printf '%s' "$BANNER" | cmp -s - "$WORK/stdout" ||
        fail "standard output was '$(od -An -c "$WORK/stdout")'"
    [ ! -s "$WORK/stderr" ] || fail "pelmora wrote to standard error"
}

# The boxes, lit, on black. Under OpenGL's lighting with the default global ambient (0.2) and
# light 0's default specular (1) besides its diffuse 0.8, every lit colour of the material
# (ambient 0.3, diffuse 0.7, specular 0.2 times (1, 0.5, 0.5)) is c * (1, 0.5, 0.5) with c between
# 0.2 * 0.3 (ambient alone) and 0.2 * 0.3 + 0.8 * 0.7 + 1 * 0.2 (every term at its full).
case_picture() {
    local least_red most_red
    least_red=$(awk 'BEGIN { printf "%d", 0.2 * 0.3 * 255 - 1 }')
    most_red=$(awk 'BEGIN { printf "%d", (0.2 * 0.3 + 0.8 * 0.7 + 0.2) * 255 + 1 }')
    # A handful of settled boxes cover this much of the middle; twenty cover far more.
    local enough_in_middle=2000

    start_server
    start_pelmora
    wait_window
    local shot
    for shot in first later; do
        local end=$((SECONDS + START_SECONDS))
        while :; do
            alive || fail "pelmora ended while drawing"
            picture
            [ "$(fact middle_lit)" -ge "$enough_in_middle" ] && break
            [ "$SECONDS" -lt "$end" ] || fail "too little drawn in the middle: $(cat "$WORK/picture")"
            sleep 0.2
        done
        note "$shot picture: $(tr '\n' ' ' <"$WORK/picture")"
        [ -n "$PICTURE_PART" ] || [ "$(fact width)x$(fact height)" = "${WINDOW_W}x${WINDOW_H}" ] ||
            fail "picture size"
        [ "$(fact other)" -eq 0 ] || fail "pixels of another colour than the boxes'"
        [ "$(fact middle_box)" -ge "$enough_in_middle" ] || fail "too few box pixels in the middle"
        [ "$(fact white)" -eq 0 ] || fail "white pixels"
        [ "$(fact top_corners_lit)" -eq 0 ] || fail "the top corners are not black"
        [ "$(fact black)" -ge $(($(fact width) * $(fact height) / 2)) ] ||
            fail "the background is not black"
        [ "$(fact min_red)" -ge "$least_red" ] || fail "a box pixel darker than ambient light gives"
        [ "$(fact max_red)" -le "$most_red" ] || fail "a box pixel brighter than the light gives"
        # A few seconds on, the boxes lie on the floor and are still in sight.
        [ "$shot" = first ] && sleep 3
    done
    send_keys Escape
    expect_exit 0
}

# Without a window the program could never be told to stop: it must say so and end at once.
# $1 is the expected line's start; the rest of the arguments are run under env.
expect_startup_failure() {
    local want=$1
    shift
    local code=0
    timeout 30 env "$@" "${PELMORA_ENV[@]}" "${PELMORA_COMMAND[@]}" >"$WORK/stdout" \
        2>"$WORK/stderr" || code=$?
    [ "$code" -ne 124 ] || fail "still running after 30s ($*)"
    [ "$code" -ne 0 ] || fail "exit code 0 ($*)"
    [ ! -s "$WORK/stdout" ] || fail "wrote '$(cat "$WORK/stdout")' to standard output ($*)"
    [ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "not one line on standard error ($*)"
    grep -qE "^pelmora: $want: .+\$" "$WORK/stderr" || fail "unexpected error line ($*)"
    note "exit code $code: $(cat "$WORK/stderr")"
}

case_no_display() {
    mkdir -m 700 "$WORK/runtime"
    local unix_sockets=/tmp/.X11-unix number=4242
    while [ -e "$unix_sockets/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
        number=$((number + 1))
    done
    local quiet=(-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
    # Nothing to connect to at all.
    expect_startup_failure "cannot create the window" "${quiet[@]}" -u XDG_RUNTIME_DIR
    # A session directory but no display: SDL goes through its drivers and finds only the ones
    # that show nothing.
    expect_startup_failure "cannot create the window" "${quiet[@]}" XDG_RUNTIME_DIR="$WORK/runtime"
    # A display named that no server answers.
    expect_startup_failure "cannot create the window" -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
        DISPLAY=":$number" XDG_RUNTIME_DIR="$WORK/runtime"
}

case_no_glx() {
    start_server -extension GLX
    expect_startup_failure "cannot create the OpenGL context" DISPLAY="$DISPLAY"
}

run_case() {
    case $CASE in
    window) case_window ;;
    banner-pipe) case_banner_pipe ;;
    banner-file) case_banner_file ;;
    other-keys) case_other_keys ;;
    quit-escape) quit_case escape ;;
    quit-alt-f4) quit_case alt-f4 ;;
    quit-wm-close) quit_case wm-close ;;
    picture) case_picture ;;
    no-display) case_no_display ;;
    no-glx) case_no_glx ;;
    *) fail "no such case" ;;
    esac
    note passed
}

# Sourced by e2e_windows.sh, which runs its own cases and these.
[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0
run_case
