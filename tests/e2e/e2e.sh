#!/usr/bin/env bash
# End-to-end checks of the real pelmora binary in a real X session.
#
#   e2e.sh CASE PELMORA XDRIVE [PRELOAD [EMULATOR...]]
#
# PRELOAD, given in the sanitizer build, is a library preloaded into pelmora
# (support/keep_libraries.cpp). EMULATOR, given for a build for another machine, is the command
# that runs its programs here (CMake's CMAKE_CROSSCOMPILING_EMULATOR; PRELOAD is empty then).
#
# Each case starts an X server of its own (Xvfb), so cases that run side by side never share a
# window's place, the keyboard focus or the pixels on screen, and nothing depends on a real screen.
# The manager-* cases run a window manager on it, as a desktop would. Every wait polls against a
# deadline; whatever the case leaves running is ended on the way out.
set -uo pipefail
export LC_ALL=C

readonly CASE=${1:?case}
readonly PELMORA=${2:?path of pelmora}
readonly XDRIVE=${3:?path of xdrive}
readonly PRELOAD=${4:-}
readonly EMULATOR=("${@:5}")

# How pelmora is started, and the part of its window that shows its frames: the whole window
# here; e2e_windows.sh starts it under Wine and narrows the part to the client area.
PELMORA_COMMAND=("${EMULATOR[@]}" "$PELMORA")
PICTURE_PART=
# Whether the lines the program prints when it fails are those of the manual page: the Linux
# program's; e2e_windows.sh clears it.
DOCUMENTED_IN_MANUAL=yes

# The environment pelmora runs in, besides the case's own. ASan insists on coming first among the
# libraries unless told that a preloaded one intercepts nothing of its.
PELMORA_ENV=()
if [ -n "$PRELOAD" ]; then
    PELMORA_ENV=(LD_PRELOAD="$PRELOAD" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
fi

# Generous for a sanitizer build on a loaded two-core machine; a healthy run needs a fraction.
readonly START_SECONDS=60
readonly EXIT_SECONDS=30

# What the window must be: its outer place and size. With no window manager there is no frame,
# and the window itself has them.
readonly WINDOW_X=200 WINDOW_Y=200 WINDOW_W=640 WINDOW_H=480

# shellcheck source=tests/support/driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/driver.sh"
# shellcheck source=tests/support/managers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/managers.sh"
FAIL_LOGS=(stderr xvfb.log manager.log picture layout stand-in story)

WINDOW=
WATCH_PID=
OTHER_PID=

# The watch, another client's window and the window managers end with the case.
stop_helpers() {
    local pid
    for pid in $WATCH_PID $OTHER_PID; do
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    stop_managers
}

# Starts pelmora in the background with standard output to $1 (a file by default).
start_pelmora() {
    launch "${1:-$WORK/stdout}" env "${PELMORA_ENV[@]}" "${PELMORA_COMMAND[@]}"
}

# Whether the one visible window named exactly "Pelmora" that belongs to our process is there;
# its id goes to WINDOW.
window_shown() {
    # xdotool names a window twice when it meets it twice in the tree, as while a window manager
    # reparents it.
    local found
    found=$(xdotool search --all --onlyvisible --pid "$PID" --name '^Pelmora$' 2>/dev/null |
        sort -u)
    [ -n "$found" ] || return 1
    [ "$(wc -l <<<"$found")" -eq 1 ] || fail "more than one window: $found"
    WINDOW=$found
}

# What a driver that sources this one learns of the window once it is there; nothing here.
window_found() { :; }
wait_window() {
    wait_for "$START_SECONDS" "a window named Pelmora" window_shown
    window_found
}

# Waits for the process to end and checks its exit code.
expect_exit() {
    wait_end "$EXIT_SECONDS"
    expect_code "$1"
}

# One "name value" of the window's picture, as xdrive reports it (or of the file named second).
picture() {
    "$XDRIVE" picture "$WINDOW" ${PICTURE_PART:+"$PICTURE_PART"} >"$WORK/picture" ||
        fail "cannot read the window's pixels"
}
fact() { awk -v name="$1" '$1 == name { print $2 }' "${2:-$WORK/picture}"; }

# The window's place, size, visual and frame, as xdrive reports them, into the file named.
layout() {
    "$XDRIVE" layout "$WINDOW" >"$1" || fail "cannot read the window's layout"
}

# facts_of FILE NAME...: the facts named, as one line.
facts_of() {
    local file=$1 name
    shift
    for name in "$@"; do
        printf '%s ' "$(fact "$name" "$file")"
    done
}

# Whether the window shows no white at all.
no_white() {
    picture
    [ "$(fact white)" -eq 0 ]
}

# Whether the window, painted white now, shows all white.
white_mark_takes() {
    "$XDRIVE" fill "$WINDOW" ${PICTURE_PART:+"$PICTURE_PART"} || fail "cannot paint the window"
    picture
    [ "$(fact white)" -eq $(($(fact width) * $(fact height))) ]
}

# Proves that frames are being drawn: with the process held still, the window is painted white;
# once it goes on, a new frame must cover the white. A manager may still carry out a resize the
# program asked for before it was held, which clears the window: the mark is painted again then.
expect_frames() {
    kill -STOP "$PID"
    wait_for "$START_SECONDS" "the white mark to take" white_mark_takes
    kill -CONT "$PID"
    wait_for "$START_SECONDS" "a new frame to cover the white mark" no_white
}

# The keys go to this window itself, focus or not, each by the key code the server's own map
# gives it unshifted (xdotool, which sends keys by name, may pick a key's other level, which means
# a modifier with it on some keymaps: F4 as Alt+F4). After the last key of a quit the window is
# gone, and the key-up that follows fails; only the program's answer counts.
send_keys() { "$XDRIVE" send "$WINDOW" "$@" 2>/dev/null || true; }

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
    props=$(xprop -id "$WINDOW" WM_NAME _NET_WM_NAME WM_CLASS WM_NORMAL_HINTS) || fail "xprop failed"
    grep -qx 'WM_NAME(STRING) = "Pelmora"' <<<"$props" || fail "WM_NAME: $props"
    # The class part is the registered class, which window rules, taskbars and the desktop
    # entry's StartupWMClass go by; the instance part is the program's name.
    grep -qx 'WM_CLASS(STRING) = "pelmora", "Kesmor"' <<<"$props" || fail "WM_CLASS: $props"
    [ "$(xdotool search --class '^Kesmor$' 2>/dev/null)" = "$WINDOW" ] ||
        fail "xdotool does not find the window by its class"
    grep -qx '_NET_WM_NAME(UTF8_STRING) = "Pelmora"' <<<"$props" || fail "_NET_WM_NAME: $props"
    # Not resizable: a window manager is told the least and the most size are both this one.
    grep -q "minimum size: $WINDOW_W by $WINDOW_H" <<<"$props" || fail "no fixed minimum: $props"
    grep -q "maximum size: $WINDOW_W by $WINDOW_H" <<<"$props" || fail "no fixed maximum: $props"
    # What it offers a manager by Motif's hints: functions and decorations, moved and closed, a
    # border and a title with the window menu; neither resized, minimised nor maximised.
    local motif
    motif=$(xprop -id "$WINDOW" _MOTIF_WM_HINTS) || fail "xprop failed"
    [ "$motif" = "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0" ] ||
        fail "the Motif hints are not the program's: $motif"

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
    wait_for "$START_SECONDS" "the banner in the file" banner_written
    alive || fail "pelmora ended with the banner; it was not written while running"
    expect_banner "while running"
    wait_window
    expect_frames
    send_keys Escape
    expect_exit 0
    expect_banner "after the run"
}

# Every key but Escape and Alt+F4, Ctrl+C, Alt+Escape (a system key, as on Windows) and other Alt
# and Ctrl chords among them, does nothing: the program goes on drawing, its window stays as it
# was, and Escape still ends it.
case_other_keys() {
    start_server
    start_pelmora
    wait_window
    local before after
    before=$(xwininfo -id "$WINDOW" | grep -E 'Absolute|Width|Height|Map State')
    # Held still while the keys are sent, so that all of them wait in its queue at once.
    kill -STOP "$PID"
    send_keys a Return space Tab BackSpace F1 F4 F12 Left Delete shift+a ctrl+c ctrl+q alt+x \
        alt+F5 alt+Escape super+q
    kill -CONT "$PID"
    # Twice: the first new frame may be one begun before the keys were taken.
    expect_frames
    expect_frames
    alive || fail "pelmora ended after the keys"
    after=$(xwininfo -id "$WINDOW" | grep -E 'Absolute|Width|Height|Map State') ||
        fail "the window is gone after the keys"
    [ "$before" = "$after" ] || fail "the window changed: $before / $after"
    expect_quiet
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
    expect_banner
    expect_quiet
}

# Whether at least $1 pixels of the middle of the window are lit.
middle_lit() {
    picture
    [ "$(fact middle_lit)" -ge "$1" ]
}

# The boxes, lit, on black, as the window shows them now ($1 names the picture in the log). Under
# OpenGL's lighting with the default global ambient (0.2) and light 0's default specular (1)
# besides its diffuse 0.8, every lit colour of the material (ambient 0.3, diffuse 0.7, specular
# 0.2 times (1, 0.5, 0.5)) is c * (1, 0.5, 0.5) with c between 0.2 * 0.3 (ambient alone) and
# 0.2 * 0.3 + 0.8 * 0.7 + 1 * 0.2 (every term at its full).
expect_lit_boxes() {
    # A handful of settled boxes cover this much of the middle; twenty cover far more.
    local enough_in_middle=2000
    wait_for "$START_SECONDS" "enough drawn in the middle" middle_lit "$enough_in_middle"
    # Within what the screen's red channel can tell.
    local red_error least_red most_red
    red_error=$(fact red_error)
    least_red=$(awk -v e="$red_error" 'BEGIN { printf "%d", 0.2 * 0.3 * 255 - e }')
    most_red=$(awk -v e="$red_error" \
        'BEGIN { printf "%d", (0.2 * 0.3 + 0.8 * 0.7 + 0.2) * 255 + e + 1 }')
    note "$1 picture: $(tr '\n' ' ' <"$WORK/picture")"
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
}

# Whether the window shows boxes other than at the last call that saw boxes (whose digest is
# LAST_DIGEST): frames that show the world as it moves on, not one picture over and over.
LAST_DIGEST=
picture_moved() {
    picture
    [ "$(fact box)" -gt 0 ] || return 1
    local before=$LAST_DIGEST
    LAST_DIGEST=$(fact digest)
    [ -n "$before" ] && [ "$before" != "$LAST_DIGEST" ]
}

expect_moving() {
    LAST_DIGEST=
    wait_for "$START_SECONDS" "the boxes to move in the picture" picture_moved
}

case_picture() {
    start_server
    start_pelmora
    wait_window
    expect_moving
    expect_lit_boxes first
    # A few seconds on, the boxes lie on the floor and are still in sight.
    sleep 3
    expect_lit_boxes later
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
    [ "$code" -eq 1 ] || fail "exit code $code, expected 1 ($*)"
    [ ! -s "$WORK/stdout" ] || fail "wrote '$(cat "$WORK/stdout")' to standard output ($*)"
    # Mesa says in lines of its own which driver it could not load ("libGL error: ...", from Mesa
    # 25 on "glx: ..."); all else is ours, one line.
    grep -vE '^(libGL error|glx): ' "$WORK/stderr" >"$WORK/ours"
    [ "$(wc -l <"$WORK/ours")" -eq 1 ] || fail "not one line on standard error ($*)"
    grep -qE "^pelmora: $want: .+\$" "$WORK/ours" || fail "unexpected error line ($*)"
    expect_documented "$(cat "$WORK/ours")"
    cat "$WORK/ours" >>"$WORK/lines"
    note "exit code $code: $(cat "$WORK/ours")"
}

# The manual page's DIAGNOSTICS, each line it lists as an extended regular expression: its bold
# words as they stand, each word in italics (what the line names, such as the display) as any
# text.
MANUAL=$(dirname "${BASH_SOURCE[0]}")/../../packaging/pelmora.6.in
readonly MANUAL
documented_lines() {
    awk '
        function literal(text) { gsub(/[][\\.^$*+?(){}|\/]/, "\\\\&", text); return text }
        /^\.SH / { inside = $2 == "DIAGNOSTICS"; next }
        !inside { next }
        /^\.T[PQ]$/ { entry = 1; next }
        entry && /^\.BI? / {
            italics = $1 == ".BI"
            rest = substr($0, length($1) + 2)
            pattern = ""
            n = 0
            while (rest != "") {
                if (substr(rest, 1, 1) == "\"") {
                    end = index(substr(rest, 2), "\"")
                    word = substr(rest, 2, end - 1)
                    rest = substr(rest, end + 2)
                } else {
                    end = index(rest, " ")
                    if (end == 0) end = length(rest) + 1
                    word = substr(rest, 1, end - 1)
                    rest = substr(rest, end)
                }
                sub(/^ +/, "", rest)
                if (!italics) pattern = pattern (n > 0 ? " " : "") literal(word)
                else pattern = pattern (n % 2 == 0 ? literal(word) : ".+")
                n++
            }
            print "^" pattern "$"
        }
        { entry = 0 }' "$MANUAL"
}

# The line is one of those the manual page lists.
expect_documented() {
    [ -n "$DOCUMENTED_IN_MANUAL" ] || return 0
    local line=$1 pattern
    while IFS= read -r pattern; do
        [[ $line =~ $pattern ]] && return 0
    done < <(documented_lines)
    fail "the manual page does not list the line '$line'"
}

# A key to an X server, as xauth keeps it: 16 random bytes in hex.
random_key() { od -An -N16 -tx1 /dev/urandom | tr -d ' \n'; }

case_no_display() {
    local number
    number=$(unused_display_number 4242)
    # Nothing to connect to at all, whatever a toolkit is told to use.
    expect_startup_failure "cannot create the window" -u DISPLAY -u WAYLAND_DISPLAY
    expect_startup_failure "cannot create the window" -u DISPLAY SDL_VIDEODRIVER=offscreen
    # A display named that no server answers.
    expect_startup_failure "cannot create the window" -u WAYLAND_DISPLAY DISPLAY=":$number"
    # The Linux program's own words from here on.
    [ -n "$DOCUMENTED_IN_MANUAL" ] || return 0
    # A server that is there and turns the connection away, in its own words: no key to it at
    # all, as under sudo, or the key to another server. The server takes every key of its file,
    # whatever display the key names.
    : >"$WORK/keys"
    : >"$WORK/other-keys"
    xauth -q -f "$WORK/keys" add ":$number" . "$(random_key)"
    start_server -auth "$WORK/keys"
    xauth -q -f "$WORK/other-keys" add "$DISPLAY" . "$(random_key)"
    expect_startup_failure "cannot create the window" XAUTHORITY="$WORK/none" DISPLAY="$DISPLAY"
    grep -qF "refused the connection (Authorization required" "$WORK/ours" ||
        fail "not the server's own reason: $(cat "$WORK/ours")"
    expect_startup_failure "cannot create the window" XAUTHORITY="$WORK/other-keys" \
        DISPLAY="$DISPLAY"
    grep -qF "refused the connection (Invalid MIT-MAGIC-COOKIE-1 key)" "$WORK/ours" ||
        fail "not the server's own reason: $(cat "$WORK/ours")"
    # And the other way round: each line the manual page lists for a window that cannot be made
    # is one of those.
    local pattern
    while IFS= read -r pattern; do
        grep -qE "$pattern" "$WORK/lines" || fail "no failure printed the manual's line $pattern"
    done < <(documented_lines | grep '^\^pelmora: cannot create the window')
}

case_no_glx() {
    start_server -extension GLX
    expect_startup_failure "cannot create the OpenGL context" DISPLAY="$DISPLAY"
}

# A server with GLX whose contexts cannot be made: indirect rendering, which Xvfb refuses, or no
# driver where Mesa looks for them. The server answers with an X error, which Xlib's own handler
# would print in six lines before it ended the process.
case_gl_refused() {
    start_server
    case $1 in
    indirect) expect_startup_failure "cannot create the OpenGL context" LIBGL_ALWAYS_INDIRECT=1 ;;
    no-drivers)
        local setting
        setting=$(no_gl_driver) || exit 1
        expect_startup_failure "cannot create the OpenGL context" "$setting"
        ;;
    esac
}

# Where this machine's Mesa finds no driver, as a setting for env: Mesa whose GLX library links the
# one that holds every driver built in (libgallium, Mesa 25 on) takes the one GALLIUM_DRIVER names,
# here one it has not; an older Mesa loads its driver from a folder of driver files, which
# LIBGL_DRIVERS_PATH names, here an empty one.
no_gl_driver() {
    local glx
    glx=$(/sbin/ldconfig -p | awk '$1 == "libGLX_mesa.so.0" { print $NF; exit }')
    [ -n "$glx" ] || fail "no Mesa GLX library (libGLX_mesa.so.0) is known to the loader"
    if LC_ALL=C readelf -d "$glx" | grep 'NEEDED.*\[libgallium' >/dev/null; then
        echo GALLIUM_DRIVER=no-such-driver
    else
        mkdir -p "$WORK/no-drivers"
        echo "LIBGL_DRIVERS_PATH=$WORK/no-drivers"
    fi
}

# --- faults from outside -----------------------------------------------------------------------

# Started with standard streams closed ($1: stdout, or all three), the program has them open on
# /dev/null while it runs, before the X connection or anything else can take their numbers (the
# banner would go into the X protocol stream, and the program would wait for ever on a reply).
# It draws, and Escape ends it with 0.
case_streams_closed() {
    start_server
    local closed
    case $1 in
    stdout)
        env "${PELMORA_ENV[@]}" "${PELMORA_COMMAND[@]}" >&- 2>"$WORK/stderr" &
        closed=(1)
        ;;
    all)
        env "${PELMORA_ENV[@]}" "${PELMORA_COMMAND[@]}" <&- >&- 2>&- &
        closed=(0 1 2)
        ;;
    esac
    PID=$!
    wait_window
    local fd
    for fd in "${closed[@]}"; do
        [ "$(readlink "/proc/$PID/fd/$fd")" = /dev/null ] ||
            fail "descriptor $fd is $(readlink "/proc/$PID/fd/$fd"), not /dev/null"
    done
    expect_frames
    send_keys Escape
    expect_exit 0
}

# Another client destroys the window (xdotool windowclose; some tools do). Nothing is left to
# draw in or to be told to stop by, so the program ends at once, as a failure: exit code 1, the
# one it gives for every failure, with one line that says what happened and no X error dump.
case_window_destroyed() {
    start_server
    start_pelmora
    wait_window
    expect_frames
    xdotool windowclose "$WINDOW" || fail "cannot destroy the window"
    expect_exit 1
    [ "$(cat "$WORK/stderr")" = "pelmora: the run cannot go on: the window was destroyed by another X client" ] ||
        fail "standard error is not the one line expected"
    expect_documented "$(cat "$WORK/stderr")"
    expect_banner
}

# The surface asks for no alpha bits, so the window's visual has none where the screen offers
# OpenGL one without: its depth is its colour bits, the screen's own. $1 is the screen's depth,
# and what Xvfb with Mesa offers there: on a 16-bit screen the only visual with 8 bits per colour
# has alpha (depth 32), so the window takes the screen's 16 bits; a 30-bit screen has 10 bits per
# colour. A 15-bit screen has OpenGL visuals only at depth 32, with alpha: there the window has
# one, and every pixel it shows is opaque all the same, as a compositing manager would see it.
declare -A WINDOW_VISUAL=([15]="32 24" [16]="16 16" [24]="24 24" [30]="30 30")
case_visual() {
    XVFB_SCREEN=1280x1024x$1 start_server
    start_pelmora
    wait_window
    layout "$WORK/layout"
    local visual
    visual=$(facts_of "$WORK/layout" depth colour_bits)
    note "visual of depth and colour bits $visual"
    [ "$visual" = "${WINDOW_VISUAL[$1]} " ] ||
        fail "the window's visual has depth and colour bits $visual, not ${WINDOW_VISUAL[$1]}"
    expect_frames
    picture
    [ "$(fact translucent)" -eq 0 ] || fail "$(fact translucent) pixels are not opaque"
    # Drawn as on any other screen: boxes that move, lit.
    expect_moving
    expect_lit_boxes "$1-bit"
    send_keys Escape
    expect_exit 0
}

# --- the window system as DISPLAY and the keyboard map say --------------------------------------

# A server of two screens, DISPLAY naming the second (":N.1"): the window is under that screen's
# root (its visual and colormap are that screen's, or the server would refuse it); it draws
# there, and Escape ends it.
case_second_screen() {
    start_server -screen 1 1024x768x24
    export DISPLAY="$DISPLAY.1"
    start_pelmora
    wait_window
    local root
    root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    [ "$(xwininfo -tree -id "$WINDOW" | awk '/Root window id:/ { print $4 }')" = "$root" ] ||
        fail "the window is not on the second screen's root $root"
    expect_frames
    send_keys Escape
    expect_exit 0
}

# Caps Lock and Escape swapped in the keyboard map (setxkbmap -option caps:swapescape), as users
# do: the key the map now calls Caps Lock, where Escape was, does not end the program; the one it
# calls Escape does. Keys are pressed by the keysyms of the server's map now.
case_keys_swapped() {
    start_server
    setxkbmap -option caps:swapescape || fail "cannot swap Caps Lock and Escape"
    start_pelmora
    wait_window
    expect_frames
    # Twice, so that Caps Lock ends as it began.
    local round
    for round in 1 2; do
        "$XDRIVE" key "$WINDOW" Caps_Lock || fail "cannot press Caps Lock"
        # Twice: the first new frame may be one begun before the key was taken.
        expect_frames
        expect_frames
        alive || fail "the key the map calls Caps Lock ended the program"
    done
    "$XDRIVE" key "$WINDOW" Escape || fail "cannot press Escape"
    expect_exit 0
}

# Whether the keyboard focus is where $1 says (none, pointer-root or a window id).
focus_is() { [ "$("$XDRIVE" focus -)" = "$1" ]; }

# With no window manager, the window takes the keyboard focus once shown, as a user of a bare
# session expects, and gives it back when it goes, ended by Escape or killed: keys then go to
# the window under the pointer again, never nowhere.
case_focus_given_back() {
    start_server
    focus_is pointer-root || fail "the focus is $("$XDRIVE" focus -) before the program starts"
    local run
    for run in escape kill; do
        start_pelmora
        wait_window
        wait_for "$START_SECONDS" "the window to take the focus" focus_is "$(printf '0x%x' "$WINDOW")"
        expect_frames
        if [ "$run" = escape ]; then
            "$XDRIVE" key "$WINDOW" Escape || fail "cannot press Escape"
            expect_exit 0
        else
            kill -KILL "$PID"
            wait_end "$EXIT_SECONDS"
        fi
        wait_for "$START_SECONDS" "the focus to follow the pointer again" focus_is pointer-root
    done
}

# --- under a window manager --------------------------------------------------------------------

# Escape, with the keyboard's focus given to the window first, as a user clicks into it: a
# manager started late, or weston, need not give it, and keys reach the program only in the
# window that has it. The key's release may be left held in the server when the window goes
# before it (see send_keys): it is let go. Under a manager whose seat gives X clients no keyboard
# (keyboard none), the close button instead.
quit_with_escape() {
    if [ "$(manager_fact "${MANAGER_NAME:-none}" keyboard)" = none ]; then
        "$XDRIVE" close "$WINDOW" || fail "cannot send the close request"
        expect_exit 0
        return
    fi
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
    send_keys Escape
    expect_exit 0
    xdotool keyup Escape 2>/dev/null || true
}

# Every manager a case may run says where its frame is read (managers.txt, which managers.sh
# reads into MANAGER_FACT).
for desktop in "${WINDOW_MANAGERS[@]}" stand-in; do
    [ -n "${MANAGER_FACT["$desktop frame"]:-}" ] || fail "$MANAGER_FACTS has no frame for $desktop"
done
unset desktop

# FACT: the fact $2 of the manager $1, which must be there.
known_fact() {
    FACT=${MANAGER_FACT["$1 $2"]:-}
    [ -n "$FACT" ] || fail "$MANAGER_FACTS has no $2 for $1"
}

# Where the frame of the manager running now is read: where a case changed it for the stand-in,
# there; with no manager, the window itself.
declare -A FRAME_FROM=([none]=window)
frame_from() {
    local name=${MANAGER_NAME:-none}
    echo "${FRAME_FROM[$name]:-${MANAGER_FACT["$name frame"]}}"
}

# The frame as the user sees it, "X Y WIDTH HEIGHT", from a layout file: the window and the
# manager's extents around it, or the frame window, as the manager running shows it; the window
# alone with no manager, or under weston.
seen_frame() {
    local file=$1
    case $(frame_from) in
    frame | border) facts_of "$file" frame_x frame_y frame_width frame_height | sed 's/ $//' ;;
    extents)
        local left right top bottom
        left=$(fact extents_left "$file") right=$(fact extents_right "$file")
        top=$(fact extents_top "$file") bottom=$(fact extents_bottom "$file")
        : "${left:=0}" "${right:=0}" "${top:=0}" "${bottom:=0}"
        echo "$(($(fact client_x "$file") - left)) $(($(fact client_y "$file") - top))" \
            "$(($(fact client_width "$file") + left + right))" \
            "$(($(fact client_height "$file") + top + bottom))"
        ;;
    *) facts_of "$file" client_x client_y client_width client_height | sed 's/ $//' ;;
    esac
}

# Whether the window lies inside its frame window, from a layout file: a manager that sizes the
# frame window before the window (twm) shows the frame fitted a moment before the window is.
window_inside_frame() {
    local cx cy cw ch fx fy fw fh
    read -r cx cy cw ch fx fy fw fh <<<"$(facts_of "$1" client_x client_y client_width \
        client_height frame_x frame_y frame_width frame_height)"
    [ "$cx" -ge "$fx" ] && [ "$cy" -ge "$fy" ] && [ $((cx + cw)) -le $((fx + fw)) ] &&
        [ $((cy + ch)) -le $((fy + fh)) ]
}

# Whether the frame seen has the outer size at the outer place (FRAME_AT, "X Y", once the user
# has moved it), as the manager tells its frame (the size alone under one that places the window
# itself, as weston does).
FRAME_AT="$WINDOW_X $WINDOW_Y"
frame_fitted() {
    layout "$WORK/layout"
    local seen
    seen=$(seen_frame "$WORK/layout")
    if [ "$(manager_fact "$MANAGER_NAME" placed)" = itself ]; then
        [ "${seen#* * }" = "$WINDOW_W $WINDOW_H" ]
    else
        case $(frame_from) in
        extents) [ -n "$(fact extents_left "$WORK/layout")" ] || return 1 ;;
        frame)
            [ "$(fact frame "$WORK/layout")" != "$(printf '0x%x' "$WINDOW")" ] || return 1
            window_inside_frame "$WORK/layout" || return 1
            ;;
        esac
        [ "$seen" = "$FRAME_AT $WINDOW_W $WINDOW_H" ]
    fi
}

# Waits until the frame is fitted (frame_fitted); $1 says what is awaited, if not that.
wait_fitted() { wait_for "$START_SECONDS" "${1:-the frame to have its size and place}" frame_fitted; }

# The program under the desktop $1, once its frame is fitted.
start_framed() {
    start_desktop "$1"
    start_pelmora
    wait_window
    wait_fitted
}

# Starts the watch of the top-level windows into $WORK/watch, and waits until it has begun.
start_watch() {
    "$XDRIVE" watch - $((START_SECONDS * 2)) >"$WORK/watch" &
    WATCH_PID=$!
    wait_for "$START_SECONDS" "the watch to begin" grep -qx ready "$WORK/watch"
}

# Ends the watch, and puts what it saw of the window and its frame in $WORK/story (xdrive story).
stop_watch() {
    kill "$WATCH_PID"
    wait "$WATCH_PID" 2>/dev/null
    WATCH_PID=
    "$XDRIVE" story "$WINDOW" "$WORK/watch" >"$WORK/story" || fail "cannot read the watch"
}

# How long, at most, from the first frame the window is seen in to its first request for a size
# that fits it, in milliseconds: within a frame of the program's (the manager's own time to carry
# it out comes on top). A frame that changes later is fitted only once it has stayed so for
# 150 ms, which this keeps apart.
readonly FIRST_FIT_MS=100

# From the watch: once the window (WINDOW) was first reparented into a frame, it asked for its new
# size (its size hints change as it does) within FIRST_FIT_MS, if it needed to.
expect_first_fit_prompt() {
    local framed asked
    framed=$(fact framed_at "$WORK/story") asked=$(fact asked_at "$WORK/story")
    if [ -z "$asked" ]; then
        note "no new size asked for once framed"
        return
    fi
    note "framed at ${framed} ms, new size asked for at ${asked} ms"
    [ $((asked - framed)) -le "$FIRST_FIT_MS" ] ||
        fail "the window asked for its size $((asked - framed)) ms after it was framed"
}

# From the watch, as the server showed it: from the moment the manager's frame window (that of
# $WORK/layout) was first mapped, it was seen at another size than its last for no longer than
# FIRST_FIT_MS beyond the manager's own time: the window's part is until its request for a new
# size (its size hints change as it makes it), the rest, the manager's sizing of its frame window
# and its carrying the request out, is the manager's. With no request, all of it is the manager's.
expect_unfitted_briefly() {
    local story=$WORK/story mapped fitted first last asked
    mapped=$(fact frame_mapped_at "$story")
    [ -n "$mapped" ] || fail "the watch saw no frame window mapped"
    fitted=$(fact frame_fitted_at "$story") first=$(fact frame_first "$story")
    last=$(fact frame_last "$story") asked=$(fact asked_at "$story")
    local ours=0
    if [ -n "$asked" ]; then
        ours=$(((asked < fitted ? asked : fitted) - mapped))
        [ "$ours" -ge 0 ] || ours=0
    fi
    note "the frame window was mapped at $first at ${mapped} ms and became $last at" \
        "${fitted} ms; the window asked for its size once framed at ${asked:-no time} ms"
    [ "$ours" -le "$FIRST_FIT_MS" ] ||
        fail "the frame was seen unfitted for $((fitted - mapped)) ms, ${ours} ms of it before" \
            "the window asked for its size"
}

# The window's size hints pin it to its own size now.
expect_pinned_size() {
    local width=$1 height=$2 hints
    hints=$(xprop -id "$WINDOW" WM_NORMAL_HINTS) || fail "xprop failed"
    grep -q "minimum size: $width by $height" <<<"$hints" || fail "no fixed minimum: $hints"
    grep -q "maximum size: $width by $height" <<<"$hints" || fail "no fixed maximum: $hints"
}

# The manager's frame, title and borders included, has the outer size at the outer place as the
# user sees it; where no borders are drawn invisible, the frame window is exactly that; the
# manager offers neither resizing nor maximising; the window is pinned to its size; where the
# manager tells its frame beforehand, the frame never shows at another size or place, and
# elsewhere it ends there. Escape ends it.
case_manager_frame() {
    local manager=$1
    start_desktop "$manager"
    start_watch
    start_pelmora
    wait_window
    wait_fitted
    local file=$WORK/layout
    note "$manager: $(tr '\n' ' ' <"$file")"
    # The frame window's place and size, where it ends.
    local frame
    frame="$(fact frame_x "$file") $(fact frame_y "$file") $(fact frame_width "$file")"
    frame+=" $(fact frame_height "$file")"
    case $(frame_from) in
    extents)
        [ -n "$(fact extents_left "$file")" ] || fail "$manager tells no frame extents"
        [ "$(manager_fact "$manager" invisible-borders)" = yes ] ||
            [ "$frame" = "$(seen_frame "$file")" ] ||
            fail "the frame window ($frame) is not the frame the extents tell"
        ;;
    frame) [ -z "$(fact extents_left "$file")" ] || fail "$manager tells frame extents after all" ;;
    esac
    local allowed
    allowed=$(fact allowed "$file")
    ! grep -qE '_NET_WM_ACTION_(RESIZE|MAXIMIZE_HORZ|MAXIMIZE_VERT)' <<<"$allowed" ||
        fail "$manager offers to resize or maximise: $allowed"
    expect_pinned_size "$(fact client_width "$file")" "$(fact client_height "$file")"

    # Every place and size the frame window had from its first showing on; one only, the last,
    # where the manager tells its frame beforehand, so that the window is never seen at another
    # size (the others frame it as they take it on, and the window fits itself then). mutter
    # tells it, but maps its frame window before it gives it its size; as it composites, what is
    # seen is what it paints, not that window.
    stop_watch
    local shown
    shown=$(fact frame_shown "$WORK/story")
    note "the frame as shown: $(tr '\n' ';' <<<"$shown")"
    known_fact "$manager" told-early
    if [ "$FACT" = yes ] &&
        [ "$(manager_fact "$manager" sized-after-map)" != yes ]; then
        [ "$shown" = "${frame// /,}" ] || fail "the frame was seen at another place or size"
    fi
    expect_first_fit_prompt
    expect_unfitted_briefly
    expect_frames
    quit_with_escape
}

# The manager's close (a pager's or the title bar's): the program ends with 0, saying nothing.
case_manager_close() {
    start_desktop "$1"
    start_pelmora
    wait_window
    expect_frames
    if [ "$(manager_fact "$1" close)" = delete ]; then
        # It takes no close request from others: its close button or menu sends this.
        "$XDRIVE" close "$WINDOW" || fail "cannot send the close request"
    else
        "$XDRIVE" ask "$WINDOW" close || fail "cannot ask the manager to close the window"
    fi
    expect_exit 0
    expect_banner
    expect_quiet
}

# A request ($2: resize, moveresize, maximize or fullscreen) to the manager $1, as from a pager or
# a user's tool. A manager that honours the hints turns it down: frame and window stay as they
# were. One that carries it out anyway is not fought: the program draws on, leaves the window as
# the manager made it, and Escape still ends it with 0.
case_manager_request() {
    local manager=$1 request=$2
    start_framed "$manager"
    expect_frames
    layout "$WORK/before"
    "$XDRIVE" ask "$WINDOW" "$request" || fail "cannot ask $manager to $request"
    layout "$WORK/after"
    local geometry=(frame_x frame_y frame_width frame_height client_x client_y client_width
                    client_height)
    local before after
    before=$(facts_of "$WORK/before" "${geometry[@]}")
    after=$(facts_of "$WORK/after" "${geometry[@]}")
    note "$manager, $request: $before-> $after, state $(fact state "$WORK/after")"
    # Turned down, or not known: nothing changes.
    known_fact "$manager" "$request"
    case $FACT in
    refused | unknown) [ "$before" = "$after" ] || fail "$manager did $request the window" ;;
    esac
    expect_frames
    layout "$WORK/later"
    [ "$(facts_of "$WORK/later" "${geometry[@]}")" = "$after" ] ||
        fail "the window changed after the manager's $request"
    quit_with_escape
}

# The manager $1 maximises the window, as it lets a user do, and then its frame changes (the
# extents set here, as a new theme would): a size the manager has taken over is not fought, so
# the window keeps the maximised size, and its size hints stay as they were, not pinned to a size
# of its own again.
case_manager_extents_maximized() {
    local manager=$1
    start_framed "$manager"
    expect_frames
    "$XDRIVE" ask "$WINDOW" maximize || fail "cannot ask $manager to maximize"
    layout "$WORK/maximized"
    grep -q '_NET_WM_STATE_MAXIMIZED_VERT' <<<"$(fact state "$WORK/maximized")" ||
        fail "$manager did not maximise the window: $(fact state "$WORK/maximized")"
    local hints
    hints=$(xprop -id "$WINDOW" WM_NORMAL_HINTS) || fail "xprop failed"
    local left right top bottom
    read -r left right top bottom <<<"$(facts_of "$WORK/maximized" extents_left extents_right \
        extents_top extents_bottom)"
    "$XDRIVE" extents "$WINDOW" "$((left + 3)),$((right + 5)),$((top + 7)),$((bottom + 9))" ||
        fail "cannot set the extents"
    # The program fits a frame that changed once it has stayed so for a moment of its own
    # (150 ms); a second is well past that, and the frames after it show that the program went on.
    sleep 1
    expect_frames
    layout "$WORK/after"
    local size=(client_width client_height)
    note "$manager maximised: $(facts_of "$WORK/maximized" "${size[@]}")->" \
        "$(facts_of "$WORK/after" "${size[@]}")after the extents changed"
    [ "$(facts_of "$WORK/after" "${size[@]}")" = "$(facts_of "$WORK/maximized" "${size[@]}")" ] ||
        fail "the window changed its size"
    [ "$(xprop -id "$WINDOW" WM_NORMAL_HINTS)" = "$hints" ] ||
        fail "the size hints changed: $(xprop -id "$WINDOW" WM_NORMAL_HINTS)"
    quit_with_escape
}

# Another client destroys the window under the manager $1, again and again, as the races between
# the manager's news, the program's own and the OpenGL driver's drawing show only in some runs
# (one in twenty crashed on testing's Mesa 26): every run ends with 1 and the one line, never
# hangs or crashes.
readonly DESTROYED_RUNS=12
case_manager_destroyed() {
    start_desktop "$1"
    local run
    for run in $(seq "$DESTROYED_RUNS"); do
        start_pelmora
        wait_window
        wait_for "$START_SECONDS" "the banner" banner_written
        xdotool windowclose "$WINDOW" || fail "cannot destroy the window"
        wait_end "$EXIT_SECONDS"
        [ "$CODE" -eq 1 ] || fail "run $run: exit code $CODE, expected 1"
        [ "$(cat "$WORK/stderr")" = "pelmora: the run cannot go on: the window was destroyed by another X client" ] ||
            fail "run $run: standard error is not the one line expected"
    done
    note "$DESTROYED_RUNS runs, each ended with 1"
}

# A manager ($1) starts after the window is shown, as a session's autostart would: the window
# fits itself into the new frame at once, the frame's corner at the place asked for, and draws on.
case_manager_late() {
    start_server
    start_watch
    start_pelmora
    wait_window
    expect_frames
    start_manager "$1"
    wait_fitted
    note "$1 late: $(seen_frame "$WORK/layout")"
    expect_pinned_size "$(fact client_width "$WORK/layout")" "$(fact client_height "$WORK/layout")"
    stop_watch
    expect_first_fit_prompt
    expect_unfitted_briefly
    expect_frames
    quit_with_escape
}

# The user moves the window's frame to ($1, $2), and it is there: by the manager's move command
# (i3 moves a floating window only when told through its own commands, as its key bindings do),
# or as a tool asks.
move_frame() {
    FRAME_AT="$1 $2"
    local move word tool='xdotool windowmove --sync {window} {x} {y}'
    read -r -a move <<<"${MANAGER_WORDS["$MANAGER_NAME move"]:-$tool}"
    for word in "${!move[@]}"; do
        move[word]=${move[word]//\{window\}/$WINDOW}
        move[word]=${move[word]//\{x\}/$1}
        move[word]=${move[word]//\{y\}/$2}
    done
    "${move[@]}" || fail "$MANAGER_NAME does not move the window"
    wait_fitted "the frame to be where it was moved"
}

# With no manager, whichever ran before: the window itself has the outer size, at the corner
# its frame had (FRAME_AT).
unframed_at_corner() {
    layout "$WORK/layout"
    [ "$(facts_of "$WORK/layout" client_x client_y client_width client_height)" = \
        "$FRAME_AT $WINDOW_W $WINDOW_H " ] &&
        [ "$(fact frame "$WORK/layout")" = "$(printf '0x%x' "$WINDOW")" ]
}

# The user moves the window (unless $2 is in-place), then the manager $1 is ended (KILL, as a
# crash would end it) and none follows: the window takes the whole outer size where the frame's
# corner was, the place asked for if it was not moved, and draws on.
case_manager_killed() {
    start_desktop "$1"
    [ -z "$MANAGER_SERVER" ] || fail "$1 runs the X server here: the server would end with it"
    start_pelmora
    wait_window
    wait_fitted
    [ "${2:-}" = in-place ] || move_frame 300 260
    end_manager
    wait_for "$START_SECONDS" "the window to fill the frame's place" unframed_at_corner
    note "$1 ended: $(facts_of "$WORK/layout" client_x client_y client_width client_height)"
    expect_pinned_size "$WINDOW_W" "$WINDOW_H"
    expect_frames
    quit_with_escape
}

# The manager $1 runs, the user moves the window, and each manager after it in turn ($2...)
# replaces the one before while the program runs (as --replace does; where either cannot, the
# one before is ended first, and the window goes to its frame's corner meanwhile): the window
# fits each new frame, which stays where the user put it, and once the new manager has it, it
# stays so. Leftover extents of a manager before count for nothing.
case_manager_replaced() {
    start_framed "$1"
    move_frame 300 260
    local story next
    story="$1: $(seen_frame "$WORK/layout")"
    shift
    for next in "$@"; do
        if ends_first "$next"; then
            end_manager
            wait_for "$START_SECONDS" "the window to fill the frame's place" unframed_at_corner
            story+="; none"
        fi
        remember_check_window
        start_manager "$next" replace
        wait_fitted
        story+="; $next: $(seen_frame "$WORK/layout")"
        expect_frames
        frame_fitted || fail "the frame changed again under $next: $(seen_frame "$WORK/layout")"
    done
    note "$story; $(tr '\n' ' ' <"$WORK/layout")"
    quit_with_escape
}

# Whether the window's own size is $1 (WIDTHxHEIGHT).
client_is() {
    layout "$WORK/layout"
    [ "$(fact client_width "$WORK/layout")x$(fact client_height "$WORK/layout")" = "$1" ]
}

# --- under the tests' own manager (support/stand_in_wm.cpp) -------------------------------------

STAND_IN=$(dirname "$XDRIVE")/stand_in_wm

# Starts the stand-in manager with the options given, its commands from $WORK/commands (a FIFO
# held open here) and what it says into $WORK/stand-in; waits until it manages the screen.
start_stand_in() {
    mkfifo "$WORK/commands"
    setsid "$STAND_IN" "$@" <"$WORK/commands" >"$WORK/stand-in" 2>>"$WORK/manager.log" &
    MANAGER_PID=$!
    MANAGER_NAME=stand-in
    exec 6>"$WORK/commands"
    wait_for "$START_SECONDS" "the stand-in manager to start" grep -qx ready "$WORK/stand-in"
}

tell_stand_in() { echo "$*" >&6; }

# Whether the stand-in has begun to manage the screen $1 times.
stand_in_started() { [ "$(grep -cx ready "$WORK/stand-in")" -ge "$1" ]; }

# How many lines of what the stand-in said begin with $1.
said() { grep -c "^$1 " "$WORK/stand-in"; }

# The time of the first line the stand-in said that begins with $1 (with --mute).
first_said_at() { awk -v what="$1" '$1 == what { print $3; exit }' "$WORK/stand-in"; }

# A frame that changes while the program runs, as a manager's new theme makes it: extents
# written by a client that is no manager count for nothing; under a manager, the window fits the
# frame it shows when the manager starts, gives up the room of each new frame the manager tells
# in its extents (or, where it tells none, shows in its frame window), and draws on.
case_frame_changes() {
    start_server
    start_pelmora
    wait_window
    wait_for "$START_SECONDS" "the banner" banner_written
    "$XDRIVE" extents "$WINDOW" "4,6,30,8" || fail "cannot set the extents"
    # Long past the moment a frame that changed is fitted.
    sleep 1
    client_is "${WINDOW_W}x${WINDOW_H}" || fail "the window fitted extents no manager wrote"
    start_stand_in
    local extents left right top bottom width height
    for extents in "5 5 23 5" "4 6 30 8" "0 0 0 0"; do
        read -r left right top bottom <<<"$extents"
        [ "$extents" = "5 5 23 5" ] || tell_stand_in "frame $left,$right,$top,$bottom"
        width=$((WINDOW_W - left - right)) height=$((WINDOW_H - top - bottom))
        wait_for "$START_SECONDS" "the window to be ${width}x${height}" client_is "${width}x${height}"
        wait_fitted
        expect_pinned_size "$width" "$height"
        expect_frames
    done
    # A manager that writes no extents, after the one before left some: its frame window's new
    # size is its new frame.
    tell_stand_in quiet
    tell_stand_in "restart 50"
    wait_for "$START_SECONDS" "the stand-in to start again" stand_in_started 2
    FRAME_FROM[stand-in]=frame
    # Past the moment the new frame is fitted, so that the next change comes on its own.
    sleep 0.5
    tell_stand_in "frame 4,6,30,8"
    wait_for "$START_SECONDS" "the window to be 630x442" client_is 630x442
    wait_fitted
    expect_frames
    quit_with_escape
}

# A manager that turns the first request for the new size down, by the size hints it read as it
# took the window on (and reads them again only then), and says where the window is as it frames
# it: the window asks once more and fits, and asks no more than that: the manager's word, sent
# before the window asked, is no answer to the request.
case_stand_in_refuses() {
    start_server
    start_stand_in --hints refused
    start_pelmora
    wait_window
    wait_fitted
    expect_frames
    frame_fitted || fail "the frame changed again: $(seen_frame "$WORK/layout")"
    note "$(tr '\n' ';' <"$WORK/stand-in")"
    [ "$(said refused)" -eq 1 ] || fail "the stand-in turned down $(said refused) requests, not 1"
    [ "$(said request)" -eq 2 ] || fail "the window asked $(said request) times for its size, not 2"
    quit_with_escape
}

# A manager replaced by another a moment after it gave the frame up (the stand-in ends and starts
# again 50 ms later; it holds a window of one size to the size it took it on with): the new one
# takes the window on with the size that fits its frame, as the window did not fit the moment
# between; three times over, and once more with the window left where its client area was, as i3
# leaves it, where the new frame goes back to the old one's corner. Then one that lists extents
# but writes none takes over with a frame of its own: the window fits its frame window, not the
# extents the one before left.
case_stand_in_restarts() {
    start_server
    start_stand_in --answer --hints taken
    start_pelmora
    wait_window
    wait_fitted
    local fitted
    fitted="$(fact client_width "$WORK/layout")x$(fact client_height "$WORK/layout")"
    local round
    for round in 1 2 3; do
        tell_stand_in "restart 50"
        wait_for "$START_SECONDS" "the stand-in to start again" stand_in_started "$((round + 1))"
        [ "$(grep '^framed ' "$WORK/stand-in" | tail -n 1 | cut -d' ' -f3)" = "$fitted" ] ||
            fail "round $round: the new manager took the window on at another size: $(tail -n 2 "$WORK/stand-in")"
        expect_frames
        frame_fitted || fail "round $round: the frame is $(seen_frame "$WORK/layout")"
    done
    tell_stand_in "restart 50 client"
    wait_for "$START_SECONDS" "the stand-in to start again" stand_in_started 5
    wait_fitted "the new frame to be at the old one's corner"
    expect_frames
    tell_stand_in quiet
    tell_stand_in "hints changed"
    tell_stand_in "frame 8,8,40,8"
    tell_stand_in "restart 50"
    wait_for "$START_SECONDS" "the stand-in to start again" stand_in_started 6
    FRAME_FROM[stand-in]=frame
    wait_fitted "the window to fit the frame window"
    client_is "$((WINDOW_W - 16))x$((WINDOW_H - 48))" ||
        fail "the window is not the frame window's: $(tr '\n' ' ' <"$WORK/layout")"
    quit_with_escape
}

# A manager that marks new windows with extents of nothing, and when asked for the frame takes
# them away first and answers late (within the wait's bound): the window waits for the answer,
# so that its frame is seen at its size and place only.
case_stand_in_answers_late() {
    start_server
    start_stand_in --answer-late 150
    start_watch
    start_pelmora
    wait_window
    wait_fitted
    stop_watch
    local shown
    shown=$(fact frame_shown "$WORK/story")
    note "the frame as shown: $(tr '\n' ';' <<<"$shown")"
    [ "$shown" = "${FRAME_AT// /,},$WINDOW_W,$WINDOW_H" ] || fail "the frame was seen at another size"
    expect_frames
    quit_with_escape
}

# A manager that writes the window's extents as the window is created, before the program
# watches it, and not again when asked, as they have not changed, and makes no frame window, as
# compiz does: the window fits them before it is shown, and is taken on at the size that fits.
case_stand_in_created_extents() {
    start_server
    start_stand_in --created-extents
    start_pelmora
    wait_window
    wait_fitted
    local fitted taken
    fitted="$(fact client_width "$WORK/layout")x$(fact client_height "$WORK/layout")"
    taken=$(grep '^framed ' "$WORK/stand-in" | head -n 1 | cut -d' ' -f3)
    note "taken on at $taken"
    [ "$taken" = "$fitted" ] || fail "the window was shown at $taken, not $fitted"
    expect_pinned_size "${fitted%x*}" "${fitted#*x}"
    expect_frames
    quit_with_escape
}

# A manager that makes no frame window but gives the window an X border, and publishes no
# extents, as tiling managers do: the window gives up the border's room.
case_stand_in_border() {
    start_server
    start_stand_in --border 3
    FRAME_FROM[stand-in]=border
    start_pelmora
    wait_window
    wait_fitted "the window and its border to have the size and place"
    client_is "$((WINDOW_W - 6))x$((WINDOW_H - 6))" ||
        fail "the window is not inside its border: $(tr '\n' ' ' <"$WORK/layout")"
    expect_pinned_size "$((WINDOW_W - 6))" "$((WINDOW_H - 6))"
    expect_frames
    quit_with_escape
}

# A manager that destroys the window as it is asked for its frame, before the window is shown:
# the program says so in one line and ends with 1, never waiting to see it mapped.
case_stand_in_destroys() {
    start_server
    start_stand_in --destroy-asked
    start_pelmora
    wait_end "$EXIT_SECONDS"
    expect_code 1
    [ "$(cat "$WORK/stderr")" = "pelmora: cannot create the OpenGL context: the window was destroyed by another X client" ] ||
        fail "standard error is not the one line expected: $(cat "$WORK/stderr")"
    expect_documented "$(cat "$WORK/stderr")"
}

# A key sent to the window while another window has the keyboard's focus, as xdotool sends it:
# it comes to the window all the same, and Escape ends the program with 0.
case_key_unfocused() {
    start_server
    start_pelmora
    wait_window
    expect_frames
    xmessage -geometry +0+0 "the focus" &
    OTHER_PID=$!
    wait_for "$START_SECONDS" "another window" other_window_shown
    xdotool windowfocus --sync "$OTHER" || fail "cannot give the other window the focus"
    [ "$(xdotool getwindowfocus)" = "$OTHER" ] || fail "the focus is not on the other window"
    send_keys Escape
    expect_exit 0
}

# Whether xmessage's window is there; its id goes to OTHER.
other_window_shown() {
    OTHER=$(xdotool search --onlyvisible --classname '^xmessage$' 2>/dev/null | head -n 1)
    [ -n "$OTHER" ]
}

# A Wayland compositor and no X server: the program says in one line that it needs X11, which
# Wayland desktops offer through Xwayland, and ends with 1.
case_wayland_native() {
    start_wayland_only
    expect_startup_failure "cannot create the window" -u DISPLAY
    grep -q 'Xwayland' "$WORK/ours" || fail "the line does not point to Xwayland"
}

# A manager that offers to tell its frame before the window is shown and never does, as one that
# is stuck (the stand-in with --mute: it maps what asks to be mapped and does nothing else). The
# program waits for it no longer than a bound of its own, a fraction of a
# second: the window is shown, asked to be mapped within two seconds of asking for the frame (a
# limit loose enough for a loaded sanitizer run, and far below the seconds a wait for the answer
# would take), and draws.
readonly MUTE_MANAGER_LONGEST_WAIT_MS=2000
case_manager_mute() {
    start_server
    start_stand_in --mute
    start_pelmora
    wait_window
    local asked mapped
    asked=$(first_said_at frame-extents-asked)
    mapped=$(first_said_at map-asked)
    [ -n "$asked" ] || fail "the program did not ask the manager for its frame"
    [ -n "$mapped" ] || fail "the window was shown without asking the manager"
    note "asked to be mapped $((mapped - asked)) ms after asking for the frame"
    [ $((mapped - asked)) -le "$MUTE_MANAGER_LONGEST_WAIT_MS" ] ||
        fail "shown $((mapped - asked)) ms after asking for the frame"
    expect_frames
    "$XDRIVE" close "$WINDOW" || fail "cannot send the close request"
    expect_exit 0
}

# A Wayland session with Xwayland (weston), WAYLAND_DISPLAY set beside DISPLAY as such a session
# sets them, and toolkits told to use Wayland: the window is X11's, and opens there.
case_wayland_session() {
    start_weston
    PELMORA_ENV+=(WAYLAND_DISPLAY=pelmora-wayland XDG_RUNTIME_DIR="$WORK/weston-runtime"
                  SDL_VIDEODRIVER=wayland GDK_BACKEND=wayland)
    start_pelmora
    wait_window
    expect_frames
    quit_with_escape
    expect_banner
}

# The case $2 under the manager $1, as managers.txt names them.
manager_case() {
    local manager=$1
    case $2 in
    frame) case_manager_frame "$manager" ;;
    close) case_manager_close "$manager" ;;
    resize | moveresize | maximize | fullscreen) case_manager_request "$manager" "$2" ;;
    destroyed) case_manager_destroyed "$manager" ;;
    late) case_manager_late "$manager" ;;
    killed) case_manager_killed "$manager" ;;
    killed-in-place) case_manager_killed "$manager" in-place ;;
    extents-maximized) case_manager_extents_maximized "$manager" ;;
    # replaced-by-B-by-C...: B, then C...
    replaced-by-*)
        local next
        read -r -a next <<<"${2//-by-/ }"
        case_manager_replaced "$manager" "${next[@]:1}"
        ;;
    *) fail "no case $2 under a manager" ;;
    esac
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
    gl-indirect | gl-no-drivers) case_gl_refused "${CASE#gl-}" ;;
    streams-closed-stdout | streams-closed-all) case_streams_closed "${CASE#streams-closed-}" ;;
    window-destroyed) case_window_destroyed ;;
    visual-15 | visual-16 | visual-24 | visual-30) case_visual "${CASE#visual-}" ;;
    frame-changes) case_frame_changes ;;
    key-unfocused) case_key_unfocused ;;
    stand-in-refuses) case_stand_in_refuses ;;
    stand-in-restarts) case_stand_in_restarts ;;
    stand-in-answers-late) case_stand_in_answers_late ;;
    stand-in-destroys) case_stand_in_destroys ;;
    stand-in-border) case_stand_in_border ;;
    stand-in-created-extents) case_stand_in_created_extents ;;
    wayland-native) case_wayland_native ;;
    wayland-session) case_wayland_session ;;
    second-screen) case_second_screen ;;
    keys-swapped) case_keys_swapped ;;
    focus-given-back) case_focus_given_back ;;
    manager-mute) case_manager_mute ;;
    manager-*-*) manager_case "$(cut -d- -f2 <<<"$CASE")" "$(cut -d- -f3- <<<"$CASE")" ;;
    *) fail "no such case" ;;
    esac
    note passed
}

# Sourced by e2e_windows.sh, which runs its own cases and these.
[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0
run_case
