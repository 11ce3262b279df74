#!/usr/bin/env bash
# The tables of "Desktops tested" in docs/testing.md, made from tests/e2e/managers.txt, the facts
# the end-to-end cases go by:
#
#   manager_tables.sh            fails, showing the difference, where the document says otherwise
#   manager_tables.sh --write    writes the tables into the document
#
# Each table follows a comment line of the document that names it (frames: where the frame comes
# from and whether it is told early; requests: what each manager offers and does when asked;
# cases: the cases under each) and ends at the first line that is not a table's. A fact or a
# value the cases do not know fails here too, and so does a case e2e.sh does not run under a
# manager, or a manager it would replace another with that has no cases of its own.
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
    # The cases table: a row for each case, in the order they first come, the replacements in
    # one row, each cell what runs under that desktop.
    function cases_table(   i, j, k, d, n, word, line, chain, part, cell_text) {
        line = "| Case (`e2e.manager-NAME-CASE`) |"
        for (i = 1; i <= count; ++i)
            if ((order[i] SUBSEP "cases") in value) {
                split(cell(order[i], "desktop"), name, " ")
                line = line " " name[1] " |"
            }
        print line
        line = "|---|"
        for (i = 1; i <= count; ++i)
            if ((order[i] SUBSEP "cases") in value) line = line "---|"
        print line
        for (j = 1; j <= kinds; ++j) {
            line = "| `" (kind[j] == "replaced-by" ? "replaced-by-…" : kind[j]) "`"
            for (i = 1; i <= count; ++i) {
                d = order[i]
                if (!((d SUBSEP "cases") in value)) continue
                cell_text = ""
                n = split(value[d SUBSEP "cases"], word, " ")
                for (k = 1; k <= n; ++k) {
                    if (kind[j] == "replaced-by" && word[k] ~ /^replaced-by-/) {
                        chain = substr(word[k], 13)
                        gsub(/-by-/, ", then ", chain)
                        cell_text = cell_text (cell_text == "" ? "" : "; ") chain
                    } else if (word[k] == kind[j]) cell_text = "yes"
                }
                line = line " |" (cell_text == "" ? "" : " " cell_text)
            }
            print line " |"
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
        known["bus"] = "yes no"
        known["replace"] = ""
        known["started-when"] = "check-window redirect"
        known["own-xwayland"] = "always no-x11 never"
        known["close"] = "request delete"
        known["keyboard"] = "given none"
        # Those whose words are all the value: any packages, a command, the cases e2e.sh runs
        # under a manager (manager_case).
        listed["package"] = listed["move"] = listed["cases"] = 1
        cases_known = "frame close resize moveresize maximize fullscreen destroyed late killed killed-in-place extents-maximized"
        while ((getline line <facts) > 0) {
            ++number
            if (line ~ /^[ \t]*(#|$)/) continue
            n = split(line, field, " ")
            if (n < 3) die("line " number " has no value")
            if (!(field[2] in known) && !(field[2] in listed)) die("line " number ": no fact named " field[2])
            if ((field[2] in known) && known[field[2]] != "" && index(" " known[field[2]] " ", " " field[3] " ") == 0)
                die("line " number ": " field[2] " is " known[field[2]] ", not " field[3])
            if (field[1] ~ /@/ && (field[2] == "package" || field[2] == "cases"))
                die("line " number ": " field[2] " cannot be a later version'"'"'s")
            if (field[2] == "cases" && field[1] ~ /-/)
                die("line " number ": " field[1] " has cases, and a - in its name")
            key = field[1] SUBSEP field[2]
            rest = line
            sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]*/, "", rest)
            if (field[2] == "cases") {
                for (i = 3; i <= n; ++i) {
                    case_kind = field[i] ~ /^replaced(-by-[^ -]+)+$/ ? "replaced-by" : field[i]
                    if (case_kind != "replaced-by" && index(" " cases_known " ", " " field[i] " ") == 0)
                        die("line " number ": no case " field[i] " under a manager; e2e.sh knows " cases_known " and replaced-by-M[-by-M...]")
                    if (!(case_kind in kind_seen)) { kind_seen[case_kind] = 1; kind[++kinds] = case_kind }
                    if (case_kind == "replaced-by") { replacing[++replacements] = field[i]; replacing_line[replacements] = number }
                }
                value[key] = (key in value ? value[key] " " : "") field[3] (rest == "" ? "" : " " rest)
                words[key] = ""
            } else {
                if (key in value) die("line " number ": " field[1] " " field[2] " again")
                if (field[2] in listed) {
                    value[key] = field[3] (rest == "" ? "" : " " rest)
                    words[key] = ""
                } else {
                    value[key] = field[3]
                    words[key] = rest
                }
            }
            if (!(field[1] in seen)) { seen[field[1]] = 1; order[++count] = field[1] }
        }
        # The managers a case replaces another with have cases of their own, so a start command.
        for (r = 1; r <= replacements; ++r) {
            n = split(substr(replacing[r], 13), part, "-by-")
            for (i = 1; i <= n; ++i)
                if (!((part[i] SUBSEP "cases") in value))
                    die("line " replacing_line[r] ": " part[i] " has no cases, so no case replaces another with it")
        }
        # Only desktops the document names.
        kept = 0
        for (i = 1; i <= count; ++i)
            if ((order[i] SUBSEP "desktop") in value) order[++kept] = order[i]
        count = kept
    }
    /^<!-- (frames|requests|cases): made from tests\/e2e\/managers\.txt/ {
        print
        table = $2
        sub(/:$/, "", table)
        if (table in written) die("the document has the " table " table twice")
        written[table] = 1
        if (table == "frames") frames_table()
        else if (table == "requests") requests_table()
        else cases_table()
        skipping = 1
        next
    }
    skipping && /^\|/ { next }
    { skipping = 0; print }
    END {
        if (failed) exit 1
        if (!("frames" in written) || !("requests" in written) || !("cases" in written)) {
            print "'"$DOC"' lacks the line that begins the frames, the requests or the cases table" >"/dev/stderr"
            exit 1
        }
    }' "$DOC" >"$made"

if [ "$mode" = --write ]; then
    cat "$made" >"$DOC"
elif ! diff -u --label "$DOC" --label "made from $FACTS" "$DOC" "$made"; then
    echo "$DOC says otherwise than $FACTS: run $0 --write" >&2
    exit 1
fi
