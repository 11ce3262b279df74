#!/usr/bin/env bash
# End-to-end checks of pelmora.exe under Wine, in a real X session of its own: the cases of
# e2e.sh, whose helpers this sources, with the program started through Wine; and the cases whose
# facts only Win32 can report, read by windrive inside Wine.
#
#   e2e_windows.sh CASE PELMORA_EXE XDRIVE WINDRIVE_EXE WINE...
#
# WINE is the command that runs a Windows program here, with its settings (CMake's
# CMAKE_CROSSCOMPILING_EMULATOR). Wine draws each window's frame and caption itself (scripts/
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

# The main window as Win32 has it: class, title and style.
readonly CLASS=Kesmor TITLE=Pelmora STYLE=0x90c80000 WS_CLIPSIBLINGS=0x04000000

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
quit-close-button) quit_case close-button ;;
quit-posted-close) quit_case posted-close ;;
*)
    run_case # e2e.sh's own cases, which it says passed
    exit 0
    ;;
esac
note passed
