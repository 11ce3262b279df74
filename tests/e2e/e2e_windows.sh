#!/usr/bin/env bash
# End-to-end checks of pelmora.exe under Wine, in a real X session of its own: the cases of
# e2e.sh, whose helpers this sources, with the program started through Wine; and the cases whose
# facts only Win32 can report, read by windrive inside Wine.
#
#   e2e_windows.sh CASE PELMORA_EXE XDRIVE WINDRIVE_EXE WINE...
#
# WINE is the command that runs a Windows program here, with its settings (CMake's
# CMAKE_CROSSCOMPILING_EMULATOR). The view case also takes the swap probe's launcher and DLL from
# WINE_LAUNCH and WINE_PROBE in the environment. Wine draws each window's frame and caption itself (scripts/
# wine.sh sets its prefix so), as Windows does: no window manager runs, the X window is the
# whole Win32 window, and the frames show in its client area.
readonly WINDOWS_CASE=${1:?case} WINDOWS_PELMORA=${2:?path of pelmora.exe}
readonly WINDOWS_XDRIVE=${3:?path of xdrive} WINDRIVE=${4:?path of windrive.exe}
shift 4
[ $# -gt 0 ] || { echo "no Wine command" >&2; exit 2; }
readonly WINE=("$@")

# shellcheck source=tests/e2e/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh" "$WINDOWS_CASE" "$WINDOWS_PELMORA" "$WINDOWS_XDRIVE"
PELMORA_COMMAND=("${WINE[@]}" "$PELMORA")
DOCUMENTED_IN_MANUAL= # the manual page is the Linux program's

# The main window as Win32 has it: class, title, style and extended style.
readonly CLASS=Kesmor TITLE=Pelmora STYLE=0x90c80000 WS_CLIPSIBLINGS=0x04000000
readonly WS_EX_WINDOWEDGE=0x00000100

windrive() { "${WINE[@]}" "$WINDRIVE" "$@"; }

# One "name value" of the window's facts as windrive reports them.
read_facts() {
    windrive facts "$CLASS" "$TITLE" | tr -d '\r' >"$WORK/facts" || fail "windrive cannot read the window"
}
win_fact() { awk -v name="$1" '$1 == name { $1 = ""; sub(/^ /, ""); print }' "$WORK/facts"; }

# The window as Win32 has it, once X shows it, with the client area where the frames show.
window_found() {
    windrive wait "$CLASS" "$TITLE" "$START_SECONDS" ||
        fail "no window of class $CLASS titled $TITLE in time"
    read_facts
    PICTURE_PART="$(win_fact client_x),$(win_fact client_y),$(win_fact client_width),$(win_fact client_height)"
}

case_windows_window() {
    start_server
    start_pelmora
    wait_window
    note "facts: $(tr '\n' ' ' <"$WORK/facts")"
    [ "$(win_fact class)" = "$CLASS" ] || fail "class $(win_fact class)"
    [ "$(win_fact title)" = "$TITLE" ] || fail "title $(win_fact title)"
    local outer
    outer="($(win_fact left), $(win_fact top))-($(win_fact right), $(win_fact bottom))"
    [ "$outer" = "($WINDOW_X, $WINDOW_Y)-($((WINDOW_X + WINDOW_W)), $((WINDOW_Y + WINDOW_H)))" ] ||
        fail "outer rectangle $outer"
    # Beside the five bits asked for, the system gives every top-level window WS_CLIPSIBLINGS.
    local style
    style=$(win_fact style)
    [ $((style & ~WS_CLIPSIBLINGS)) -eq $((STYLE)) ] ||
        fail "style $style, expected $STYLE and WS_CLIPSIBLINGS"
    # No extended style is asked for (WS_EX_TOPMOST would keep it above every other window): the
    # system's own WS_EX_WINDOWEDGE, which it gives a window with a dialog frame, is all it has.
    local exstyle
    exstyle=$(win_fact exstyle)
    [ $((exstyle)) -eq $((WS_EX_WINDOWEDGE)) ] ||
        fail "extended style $exstyle, expected WS_EX_WINDOWEDGE alone"
    [ "$(win_fact visible)" = 1 ] || fail "not visible"
    [ "$(win_fact sizing_edges)" = 0 ] || fail "the frame can be dragged to size the window"
    # The outer rectangle is what X shows too: Wine's frame is part of the window.
    layout "$WORK/layout"
    local geometry
    geometry=$(facts_of "$WORK/layout" client_x client_y client_width client_height)
    [ "$geometry" = "$WINDOW_X $WINDOW_Y $WINDOW_W $WINDOW_H " ] ||
        fail "the X window is at x y width height $geometry"
    expect_frames
    send_keys Escape
    expect_exit 0
}

# The first frame is drawn in a viewport of 640 x 480 from the lower-left corner of the client
# area (which is smaller: the top and right strips of the viewport fall outside it), through
# gluPerspective(40, 640 / 480, 0.1, 1000): GLU's matrix, f = cot(fovy / 2) over the aspect and f
# on the diagonal, (far + near) / (near - far) and 2 far near / (near - far) for depth, -1 for w.
# Read from the running program by the swap probe (WINE_LAUNCH and WINE_PROBE, from CTest), which
# then has it close its window.
case_windows_view() {
    start_server
    PELMORA_PROBE_SECONDS=0.001 timeout "$START_SECONDS" "${WINE[@]}" "$WINE_LAUNCH" "$WINE_PROBE" \
        "$PELMORA" >"$WORK/stdout" 2>"$WORK/stderr" || fail "the run under the probe failed"
    tr -d '\r' <"$WORK/stderr" | grep '^view\.' >"$WORK/view"
    note "view: $(tr '\n' ' ' <"$WORK/view")"
    local viewport
    viewport=$(awk '$1 ~ /^view\.viewport\./ { printf "%s ", $2 }' "$WORK/view")
    [ "$viewport" = "0 0 640 480 " ] || fail "viewport (x y width height) $viewport"
    # The near plane is a float, widened; the context keeps its matrices in floats.
    awk -v fovy=40 -v width=640 -v height=480 -v near=0.100000001490116 -v far=1000 '
        BEGIN {
            aspect = width / height
            half = fovy / 2 * atan2(0, -1) / 180
            f = cos(half) / sin(half)
            want[0] = f / aspect; want[5] = f; want[11] = -1
            want[10] = (far + near) / (near - far); want[14] = 2 * far * near / (near - far)
        }
        $1 ~ /^view\.projection\./ {
            i = substr($1, length("view.projection.") + 1)
            got[i] = $2 / 1e9
            seen++
        }
        END {
            if (seen != 16) { print "projection elements: " seen; exit 1 }
            for (i = 0; i < 16; i++) {
                if (got[i] - want[i] > 1e-6 || want[i] - got[i] > 1e-6) {
                    printf "projection element %d is %.9f, GLU gives %.9f\n", i, got[i], want[i]
                    bad = 1
                }
            }
            exit bad
        }' "$WORK/view" >"$WORK/projection" || fail "$(cat "$WORK/projection")"
}

# The ways to close the window that Win32 has besides e2e.sh's.
ask_to_quit() {
    case $1 in
    close-button)
        # A click on the close button that Wine draws in the caption, as a user makes it.
        local x y
        x=$(win_fact close_x)
        y=$(win_fact close_y)
        [ "$x" -ge 0 ] || fail "no close button in the caption"
        xdotool mousemove "$x" "$y" click 1 || fail "cannot click the close button"
        ;;
    posted-close) windrive post "$CLASS" "$TITLE" close || fail "cannot post WM_CLOSE" ;;
    *) fail "no way to quit named $1" ;;
    esac
}

# A console program that needs nothing but Windows' own DLLs, so that it runs from any folder
# and a console accompanies it.
case_executable() {
    local headers
    headers=$(x86_64-w64-mingw32-objdump -p "$PELMORA") || fail "objdump cannot read pelmora.exe"
    grep -qE '^Subsystem[[:space:]]+0+3[[:space:]]+\(Windows CUI\)' <<<"$headers" ||
        fail "not a console program: $(grep '^Subsystem' <<<"$headers")"
    local imports
    imports=$(awk '/DLL Name:/ { print toupper($3) }' <<<"$headers" | sort | paste -sd ' ')
    note "imports: $imports"
    [ -n "$imports" ] || fail "no imports found"
    local dll
    # ADVAPI32 gives the stack protector (GCC's libssp) the random value of its canary.
    for dll in $imports; do
        case $dll in
        KERNEL32.DLL | USER32.DLL | GDI32.DLL | OPENGL32.DLL | GLU32.DLL | MSVCRT.DLL | ADVAPI32.DLL) ;;
        *) fail "imports $dll, which is not Windows' own" ;;
        esac
    done
}

# Started from a console, the banner shows there at once, while the program runs. Wine's console
# on a terminal draws with the terminal's escape sequences: cursor moves stand for the blanks.
console_shows_banner() {
    local shown
    shown=$(sed -E 's/\x1b\[([0-9]*)C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g' "$WORK/console")
    printf '%s\n' "$shown" >"$WORK/console.shown"
    [ "$shown" = "$BANNER" ]
}

case_banner_console() {
    start_server
    launch "$WORK/console" script -q -e -c "$(printf '%q ' "${PELMORA_COMMAND[@]}")" /dev/null \
        </dev/null
    FAIL_LOGS+=(console.shown)
    wait_for "$START_SECONDS" "the banner on the console" console_shows_banner
    windrive post "$CLASS" "$TITLE" close || fail "cannot post WM_CLOSE"
    expect_exit 0
}

case $WINDOWS_CASE in
executable) case_executable ;;
banner-console) case_banner_console ;;
window) case_windows_window ;;
view) case_windows_view ;;
quit-close-button) quit_case close-button ;;
quit-posted-close) quit_case posted-close ;;
*)
    run_case # e2e.sh's own cases, which it says passed
    exit 0
    ;;
esac
note passed
