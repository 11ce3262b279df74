#!/usr/bin/env bash
# End-to-end checks of pelmora.exe under Wine, in a real X session of its own: the cases of
# e2e.sh, whose helpers this sources, with the program started through Wine; and the cases whose
# facts only Win32 can report, read by windrive inside Wine.
#
#   e2e_windows.sh CASE PELMORA_EXE XDRIVE WINDRIVE_EXE WINE...
#
# WINE is the command that runs a Windows program here, with its settings (CMake's
# CMAKE_CROSSCOMPILING_EMULATOR). Wine draws each window's frame and caption itself (scripts/
# windows.sh sets its prefix so), as Windows does: no window manager runs, the X window is the
# whole Win32 window, and the frames show in its client area.
readonly WINDOWS_CASE=${1:?case} WINDOWS_PELMORA=${2:?path of pelmora.exe}
readonly WINDOWS_XDRIVE=${3:?path of xdrive} WINDRIVE=${4:?path of windrive.exe}
shift 4
[ $# -gt 0 ] || { echo "no Wine command" >&2; exit 2; }
readonly WINE=("$@")

# shellcheck source=tests/e2e/e2e.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e.sh" "$WINDOWS_CASE" "$WINDOWS_PELMORA" "$WINDOWS_XDRIVE"
PELMORA_COMMAND=("${WINE[@]}" "$PELMORA")

# The main window as Win32 has it: class, title and style.
readonly CLASS=Kesmor TITLE=Pelmora STYLE=0x90c80000 WS_CLIPSIBLINGS=0x04000000

windrive() { "${WINE[@]}" "$WINDRIVE" "$@"; }

# One "name value" of the window's facts as windrive reports them.
read_facts() {
    windrive facts "$CLASS" "$TITLE" | tr -d '\r' >"$WORK/facts" || fail "windrive cannot read the window"
}
win_fact() { awk -v name="$1" '$1 == name { $1 = ""; sub(/^ /, ""); print }' "$WORK/facts"; }

# e2e.sh's wait_window, and then the window as Win32 has it, with the client area where the
# frames show.
eval "e2e_$(declare -f wait_window)"
wait_window() {
    e2e_wait_window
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
    [ "$outer" = "(200, 200)-(840, 680)" ] || fail "outer rectangle $outer"
    # Beside the five bits asked for, the system gives every top-level window WS_CLIPSIBLINGS.
    local style
    style=$(win_fact style)
    [ $((style & ~WS_CLIPSIBLINGS)) -eq $((STYLE)) ] ||
        fail "style $style, expected $STYLE and WS_CLIPSIBLINGS"
    [ "$(win_fact visible)" = 1 ] || fail "not visible"
    [ "$(win_fact sizing_edges)" = 0 ] || fail "the frame can be dragged to size the window"
    # The outer rectangle is what X shows too: Wine's frame is part of the window.
    local info
    info=$(xwininfo -id "$WINDOW") || fail "xwininfo failed"
    local geometry
    geometry=$(grep -E 'Absolute upper-left [XY]:|^ *(Width|Height):' <<<"$info" | awk '{ print $NF }' | paste -sd ' ')
    [ "$geometry" = "200 200 640 480" ] || fail "the X window is at x y width height $geometry"
    expect_frames
    send_keys Escape
    expect_exit 0
}

# Each way to close the window, as e2e.sh's quit_case: it ends with exit code 0 and says nothing
# more.
windows_quit_case() {
    start_server
    start_pelmora
    wait_window
    expect_frames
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
    esac
    expect_exit 0
    printf '%s' "$BANNER" | cmp -s - "$WORK/stdout" ||
        fail "standard output was '$(od -An -c "$WORK/stdout")'"
    [ ! -s "$WORK/stderr" ] || fail "pelmora wrote to standard error"
}

case $WINDOWS_CASE in
window) case_windows_window ;;
banner-pipe) case_banner_pipe ;;
banner-file) case_banner_file ;;
other-keys) case_other_keys ;;
quit-escape) quit_case escape ;;
quit-alt-f4) quit_case alt-f4 ;;
quit-wm-close) quit_case wm-close ;;
quit-close-button) windows_quit_case close-button ;;
quit-posted-close) windows_quit_case posted-close ;;
picture) case_picture ;;
no-display) case_no_display ;;
no-glx) case_no_glx ;;
*) fail "no such case" ;;
esac
note passed
