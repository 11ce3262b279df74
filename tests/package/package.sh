#!/usr/bin/env bash
# Checks of the Debian package that scripts/package makes.
#
#   package.sh CASE FOLDER VERSION
#
# The case "build" runs scripts/package into FOLDER (its build tree in FOLDER/release, the package
# in FOLDER/packages) and unpacks the package into FOLDER/unpacked; every other case reads those.
# VERSION is the project's version, as CMake has it.
set -uo pipefail
export LC_ALL=C.UTF-8

readonly CASE=${1:?case}
readonly FOLDER=${2:?folder of the package}
readonly VERSION=${3:?project version}
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ARCH=$(dpkg --print-architecture)
readonly SOURCE ARCH
readonly NAME=pelmora_${VERSION}_${ARCH}.deb
readonly DEB=$FOLDER/packages/$NAME
readonly UNPACKED=$FOLDER/unpacked
readonly START_SECONDS=60

# shellcheck source=tests/support/driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/driver.sh"

case_build() {
    rm -rf "$FOLDER/packages" "$UNPACKED"
    "$SOURCE/scripts/package" --build "$FOLDER/release" --out "$FOLDER/packages" ||
        fail "scripts/package failed"
    local made
    made=$(ls "$FOLDER/packages")
    [ "$made" = "$NAME" ] || fail "scripts/package made '$made', expected $NAME alone"
    dpkg-deb -x "$DEB" "$UNPACKED" || fail "dpkg-deb cannot unpack $NAME"
}

# What the package holds, file by file with its mode, all of it root's; and its control fields.
case_contents() {
    dpkg-deb -c "$DEB" >"$WORK/listing" || fail "dpkg-deb cannot list $NAME"
    awk '$1 !~ /^d/ { print $1, $6 }' "$WORK/listing" >"$WORK/files"
    diff -u - "$WORK/files" <<'EOF' || fail "the package holds other files than these"
-rwxr-xr-x ./usr/games/pelmora
-rw-r--r-- ./usr/share/applications/pelmora.desktop
-rw-r--r-- ./usr/share/doc/pelmora/changelog.gz
-rw-r--r-- ./usr/share/doc/pelmora/copyright
-rw-r--r-- ./usr/share/man/man6/pelmora.6.gz
EOF
    awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { bad = 1 } $2 != "root/root" { bad = 1 } END { exit bad }' \
        "$WORK/listing" || fail "modes or owners other than root's 755 and 644: $(cat "$WORK/listing")"

    local binary=$UNPACKED/usr/games/pelmora description
    description=$(file -b "$binary")
    note "binary: $description"
    grep -q '^ELF 64-bit LSB pie executable' <<<"$description" || fail "not a 64-bit PIE: $description"
    grep -q ', stripped$' <<<"$description" || fail "not stripped: $description"

    dpkg-deb -f "$DEB" >"$WORK/control" || fail "dpkg-deb cannot read the control fields"
    sed -n 's/^\([A-Za-z-]*\):.*/\1/p' "$WORK/control" | sort >"$WORK/fields"
    sort >"$WORK/want" <<'EOF'
Package
Version
Architecture
Maintainer
Installed-Size
Depends
Section
Priority
Description
EOF
    diff -u "$WORK/want" "$WORK/fields" || fail "other control fields than these"
    local field want
    while read -r field want; do
        [ "$(dpkg-deb -f "$DEB" "$field")" = "$want" ] ||
            fail "$field is '$(dpkg-deb -f "$DEB" "$field")', expected '$want'"
    done <<EOF
Package pelmora
Version $VERSION
Architecture $ARCH
Section games
Priority optional
EOF

    # The changelog and the README's install command, written by hand, name the version CMake has;
    # the copyright file carries LICENSE as it stands.
    local doc=$UNPACKED/usr/share/doc/pelmora
    gzip -dc "$doc/changelog.gz" >"$WORK/changelog"
    [ "$(dpkg-parsechangelog -l "$WORK/changelog" -S Version)" = "$VERSION" ] ||
        fail "the changelog's latest entry is not $VERSION"
    sed -n '/^License: /,$ { /^License: /d; s/^ \.$//; s/^ //; p }' "$doc/copyright" |
        diff -u "$SOURCE/LICENSE" - || fail "the copyright file does not carry LICENSE as it stands"
    grep -qF "apt install ./$NAME" "$SOURCE/README.md" || fail "the README does not install $NAME"
}

# apt would take the package and find everything it depends on: a simulation, which needs no root
# and changes nothing.
case_installable() {
    apt-get install --simulate "$DEB" >"$WORK/apt" 2>&1 || fail "apt refuses it: $(cat "$WORK/apt")"
    grep -q "^Inst pelmora ($VERSION " "$WORK/apt" || fail "apt would not install it: $(cat "$WORK/apt")"
    note "$(grep -E '^(Inst|Conf) ' "$WORK/apt" | tr '\n' ' ')"
}

# Every library the running program has loaded, those it opens at run time included (the OpenGL
# driver), comes from a package that the package's dependencies bring.
case_libraries() {
    local depends
    mapfile -t depends < <(dpkg-deb -f "$DEB" Depends | sed 's/[,|]/\n/g' | sed 's/(.*//; s/ //g')
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "${depends[@]}" 2>/dev/null |
        awk '/^[^ <]/ { sub(/:.*/, ""); print }' | sort -u >"$WORK/brought"
    [ -s "$WORK/brought" ] || fail "the dependencies bring no packages"

    start_server
    launch "$WORK/stdout" "$UNPACKED/usr/games/pelmora"
    # The window and its OpenGL context exist before the banner is written.
    wait_for "$START_SECONDS" "the banner" banner_written
    awk '$6 ~ /\.so(\.|$)/ { print $6 }' "/proc/$PID/maps" | sort -u >"$WORK/loaded"
    kill -TERM "$PID"
    wait "$PID" 2>/dev/null
    PID=

    # dpkg knows some files by their path from before /usr was merged: both are asked, and the
    # answers are compared without /usr.
    { cat "$WORK/loaded"; sed 's|^/usr||' "$WORK/loaded"; } | sort -u | xargs dpkg -S 2>/dev/null |
        awk -F': ' '!/^diversion/ { sub(/^\/usr/, "", $2); sub(/[:,].*/, "", $1); print $2, $1 }' \
            >"$WORK/owners"
    awk -v brought="$WORK/brought" -v owners="$WORK/owners" '
        BEGIN {
            while ((getline name <brought) > 0) wanted[name] = 1
            while ((getline line <owners) > 0) { split(line, f, " "); owner[f[1]] = f[2] }
        }
        {
            path = $0
            sub(/^\/usr/, "", path)
            if (!(path in owner)) { print $0 " belongs to no package"; bad = 1 }
            else if (!(owner[path] in wanted)) {
                print $0 " comes from " owner[path] ", which the dependencies do not bring"
                bad = 1
            }
        }
        END { exit bad }' "$WORK/loaded" >&2 || fail "the dependencies miss what the program loads"
    note "$(wc -l <"$WORK/loaded") libraries loaded, all from the $(wc -l <"$WORK/brought") packages the dependencies bring"
}

# The menu entry is valid and starts the program the package holds.
case_desktop_entry() {
    local entry=$UNPACKED/usr/share/applications/pelmora.desktop
    desktop-file-validate "$entry" >"$WORK/validate" 2>&1 || true
    [ ! -s "$WORK/validate" ] || fail "desktop-file-validate: $(cat "$WORK/validate")"
    local command
    command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -n "$command" ] || fail "no Exec line"
    local dir found=
    for dir in usr/bin usr/games; do
        [ -x "$UNPACKED/$dir/$command" ] && found=$dir/$command
    done
    [ -n "$found" ] || fail "Exec names '$command', which the package does not put on the PATH"
    note "Exec=$command starts /$found"
}

# The manual page renders without a warning from man or groff, under the version given in CMake.
case_manual() {
    local page=$UNPACKED/usr/share/man/man6/pelmora.6.gz
    MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >"$WORK/rendered" 2>"$WORK/warnings" ||
        fail "man cannot render the page: $(cat "$WORK/warnings")"
    [ ! -s "$WORK/warnings" ] || fail "man warns: $(cat "$WORK/warnings")"
    gzip -dc "$page" | groff -man -ww -z 2>"$WORK/warnings" || fail "groff cannot read the page"
    [ ! -s "$WORK/warnings" ] || fail "groff warns: $(cat "$WORK/warnings")"
    MANWIDTH=80 man -l "$page" >"$WORK/text" 2>/dev/null
    grep -q "^Pelmora $VERSION " "$WORK/text" || fail "the page does not name version $VERSION"
    lexgrog "$page" >"$WORK/whatis" || fail "no whatis entry: $(cat "$WORK/whatis")"
    note "$(cat "$WORK/whatis")"
}

case $CASE in
build) case_build ;;
contents) case_contents ;;
installable) case_installable ;;
libraries) case_libraries ;;
desktop-entry) case_desktop_entry ;;
manual) case_manual ;;
*) fail "no such case" ;;
esac
note passed
