#!/usr/bin/env bash
# The tables of "Desktops tested" in docs/testing.md, made from tests/e2e/managers.txt, the facts
# the end-to-end cases go by:
#
#   manager_tables.sh            fails, showing the difference, where the document says otherwise
#   manager_tables.sh --write    writes the tables into the document
#
# Each table follows a comment line of the document that names it (frames: where the frame comes
# from and whether it is told early; requests: what each manager offers and does when asked) and
# ends at the first line that is not a table's. A value the cases do not know fails here too.
set -euo pipefail
cd "$(dirname "$0")/../.."

readonly FACTS=tests/e2e/managers.txt DOC=docs/testing.md
mode=${1:-check}
case $mode in
check | --write) ;;
*)
    echo "usage: $0 [--write]" >&2
    exit 2
    ;;
esac

made=$(mktemp)
trap 'rm -f "$made"' EXIT

awk -v facts="$FACTS" '
    function die(message) { print facts ": " message >"/dev/stderr"; failed = 1; exit 1 }
    # The document cell of a fact: its words, or else its value; a later version (NAME@VERSION)
    # without the fact has the one before.
    function cell(desktop, fact,   base) {
        key = desktop SUBSEP fact
        base = desktop
        sub(/@.*/, "", base)
        if (!(key in value) && base != desktop) return cell(base, fact)
        if (!(key in value)) die(desktop " has no fact " fact)
        return words[key] != "" ? words[key] : value[key]
    }
    function frames_table(   i, d) {
        print "| Desktop (Debian 12, or where named) | Where the frame comes from | Told before the window is shown |"
        print "|---|---|---|"
        for (i = 1; i <= count; ++i) {
            d = order[i]
            print "| " cell(d, "desktop") " | " cell(d, "frame") " | " cell(d, "told-early") " |"
        }
    }
    function requests_table(   i, r, d, line) {
        line = "|"
        for (i = 1; i <= count; ++i)
            if ((order[i] SUBSEP "resize") in value) {
                split(cell(order[i], "desktop"), name, " ")
                line = line " | " name[1]
            }
        print line " |"
        line = "|---|"
        for (i = 1; i <= count; ++i)
            if ((order[i] SUBSEP "resize") in value) line = line "---|"
        print line
        for (r = 1; r <= rows; ++r) {
            line = "| " label[r]
            for (i = 1; i <= count; ++i) {
                d = order[i]
                if ((d SUBSEP "resize") in value) line = line " | " cell(d, row[r])
            }
            print line " |"
        }
    }
    BEGIN {
        rows = split("offers-minimize offers-fullscreen resize moveresize maximize fullscreen", row, " ")
        label[1] = "offers minimise"
        label[2] = "offers full screen"
        label[3] = "resize (core `ConfigureWindow`, as `xdotool windowsize`)"
        label[4] = "resize (EWMH `_NET_MOVERESIZE_WINDOW`)"
        label[5] = "maximise"
        label[6] = "full screen"
        # The values each fact may take; "" for any.
        known["desktop"] = "-"
        known["frame"] = "extents frame border nowhere"
        known["told-early"] = "yes no --answer"
        known["sized-after-map"] = known["invisible-borders"] = "yes"
        known["placed"] = "itself"
        known["offers-minimize"] = known["offers-fullscreen"] = "yes no"
        known["resize"] = known["moveresize"] = known["maximize"] = known["fullscreen"] = "done refused unknown"
        while ((getline line <facts) > 0) {
            ++number
            if (line ~ /^[ \t]*(#|$)/) continue
            n = split(line, field, " ")
            if (n < 3) die("line " number " has no value")
            if (!(field[2] in known)) die("line " number ": no fact named " field[2])
            if (index(" " known[field[2]] " ", " " field[3] " ") == 0)
                die("line " number ": " field[2] " is " known[field[2]] ", not " field[3])
            key = field[1] SUBSEP field[2]
            if (key in value) die("line " number ": " field[1] " " field[2] " again")
            if (!(field[1] in seen)) { seen[field[1]] = 1; order[++count] = field[1] }
            value[key] = field[3]
            rest = line
            sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]*/, "", rest)
            words[key] = rest
        }
        # Only desktops the document names.
        kept = 0
        for (i = 1; i <= count; ++i)
            if ((order[i] SUBSEP "desktop") in value) order[++kept] = order[i]
        count = kept
    }
    /^<!-- (frames|requests): made from tests\/e2e\/managers\.txt/ {
        print
        table = $2
        sub(/:$/, "", table)
        if (table in written) die("the document has the " table " table twice")
        written[table] = 1
        if (table == "frames") frames_table()
        else requests_table()
        skipping = 1
        next
    }
    skipping && /^\|/ { next }
    { skipping = 0; print }
    END {
        if (failed) exit 1
        if (!("frames" in written) || !("requests" in written)) {
            print "'"$DOC"' lacks the line that begins the frames or the requests table" >"/dev/stderr"
            exit 1
        }
    }' "$DOC" >"$made"

if [ "$mode" = --write ]; then
    cat "$made" >"$DOC"
elif ! diff -u --label "$DOC" --label "made from $FACTS" "$DOC" "$made"; then
    echo "$DOC says otherwise than $FACTS: run $0 --write" >&2
    exit 1
fi
