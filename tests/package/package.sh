#!/usr/bin/env bash
# Checks of the Debian packages and the Windows archive that scripts/package makes.
#
#   package.sh CASE FOLDER VERSION [E2E_CASE XDRIVE]
#   package.sh release FOLDER VERSION RELEASE XDRIVE
#
# The case "build" runs scripts/package into FOLDER (its build folders FOLDER/release, which holds
# the source package too, FOLDER/release-arm64 and FOLDER/release-windows, the files in
# FOLDER/packages), unpacks this machine's package into FOLDER/unpacked, the arm64 one into
# FOLDER/unpacked-arm64 and the archive into the empty FOLDER/unzipped; every other case reads
# those. A case whose name ends in -arm64 reads the arm64 package instead of this machine's.
# VERSION is the project's version, as CMake has it. The cases "zip-e2e" and "arm64-e2e" run
# E2E_CASE of e2e_windows.sh on the unzipped program and of e2e.sh on the arm64 one, driven from
# the X side by XDRIVE. The case "release" installs both packages with apt into a clean root of
# the Debian release RELEASE (stable, testing, as the archive names them) and runs each there.
set -uo pipefail
# A check takes what it searches whole (a here-string): under pipefail, a writer whose reader
# stopped at its first match dies of SIGPIPE and the pipeline fails on a match.
export LC_ALL=C.UTF-8

readonly CASE=${1:?case}
readonly FOLDER=${2:?folder of the package}
readonly VERSION=${3:?project version}
readonly E2E_CASE=${4:-} XDRIVE=${5:-}
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
HOST_ARCH=$(dpkg --print-architecture)
readonly SOURCE HOST_ARCH
readonly HOST_NAME=pelmora_${VERSION}_${HOST_ARCH}.deb HOST_UNPACKED=$FOLDER/unpacked
readonly ARM64_NAME=pelmora_${VERSION}_arm64.deb ARM64_UNPACKED=$FOLDER/unpacked-arm64
# The package a case reads, and its program's machine as file(1) names it.
if [ "${CASE%-arm64}" != "$CASE" ]; then
    readonly ARCH=arm64 NAME=$ARM64_NAME UNPACKED=$ARM64_UNPACKED MACHINE="ARM aarch64"
else
    readonly ARCH=$HOST_ARCH NAME=$HOST_NAME UNPACKED=$HOST_UNPACKED MACHINE=x86-64
fi
readonly DEB=$FOLDER/packages/$NAME
readonly ZIP_NAME=pelmora-${VERSION}-win64.zip
readonly ZIP=$FOLDER/packages/$ZIP_NAME
readonly UNZIPPED=$FOLDER/unzipped
readonly START_SECONDS=60

# shellcheck source=scripts/common.sh
source "$SOURCE/scripts/common.sh"
# Its own fail and the rest after common.sh's.
# shellcheck source=tests/support/driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/driver.sh"

case_build() {
    rm -rf "$FOLDER/packages" "$HOST_UNPACKED" "$ARM64_UNPACKED" "$UNZIPPED"
    "$SOURCE/scripts/package" --build "$FOLDER/release" --out "$FOLDER/packages" ||
        fail "scripts/package failed"
    local made
    made=$(cd "$FOLDER/packages" && echo *)
    [ "$made" = "$ZIP_NAME $HOST_NAME $ARM64_NAME" ] ||
        fail "scripts/package made '$made', expected $ZIP_NAME, $HOST_NAME and $ARM64_NAME"
    local name
    for name in "$HOST_NAME:$HOST_UNPACKED" "$ARM64_NAME:$ARM64_UNPACKED"; do
        dpkg-deb -x "$FOLDER/packages/${name%%:*}" "${name#*:}" ||
            fail "dpkg-deb cannot unpack ${name%%:*}"
    done
    unzip -q "$ZIP" -d "$UNZIPPED" || fail "unzip cannot unpack $ZIP_NAME"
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
    grep -q "^ELF 64-bit LSB pie executable, $MACHINE," <<<"$description" ||
        fail "not a 64-bit PIE for $MACHINE: $description"
    grep -q ', stripped$' <<<"$description" || fail "not stripped: $description"
    ! grep -qw '\.comment' <<<"$(readelf -S "$binary")" || fail "the program keeps the compilers' .comment"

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
    # the copyright file is machine-readable to Debian's own parser, strict, and carries LICENSE as
    # it stands. The parser is python3-debian's, for Debian's own python3.
    local doc=$UNPACKED/usr/share/doc/pelmora
    gzip -dc "$doc/changelog.gz" >"$WORK/changelog"
    [ "$(dpkg-parsechangelog -l "$WORK/changelog" -S Version)" = "$VERSION" ] ||
        fail "the changelog's latest entry is not $VERSION"
    /usr/bin/python3 - "$doc/copyright" "$SOURCE/LICENSE" >"$WORK/copyright-check" 2>&1 <<'PYTHON' ||
import sys
from debian.copyright import Copyright

with open(sys.argv[1], encoding="utf-8") as copyright, open(sys.argv[2], encoding="utf-8") as text:
    parsed = Copyright(copyright, strict=True)
    license_text = text.read()
files = list(parsed.all_files_paragraphs())
if [paragraph.files for paragraph in files] != [("*",)]:
    sys.exit(f"Files paragraphs for {[paragraph.files for paragraph in files]}, not one for *")
if files[0].license.synopsis != "Expat":
    sys.exit(f"License is {files[0].license.synopsis}, not Expat")
if files[0].license.text + "\n" != license_text:
    sys.exit("the licence's text is not LICENSE as it stands")
PYTHON
        fail "the copyright file: $(tail -n 1 "$WORK/copyright-check")"
    grep -qF "apt install ./$NAME" "$SOURCE/README.md" || fail "the README does not install $NAME"

    # Besides its program, the arm64 package holds what this machine's does, byte for byte.
    if [ "$ARCH" != "$HOST_ARCH" ]; then
        local file
        while read -r file; do
            cmp -s "$HOST_UNPACKED/$file" "$UNPACKED/$file" || fail "$file is not $HOST_NAME's"
        done < <(awk '$1 !~ /^d/ && $6 != "./usr/games/pelmora" { print $6 }' "$WORK/listing")
    fi
}

# apt would take the package and find everything it depends on: a simulation, which needs no root
# and changes nothing.
case_installable() {
    apt-get install --simulate "$DEB" >"$WORK/apt" 2>&1 || fail "apt refuses it: $(cat "$WORK/apt")"
    grep -q "^Inst pelmora ($VERSION " "$WORK/apt" || fail "apt would not install it: $(cat "$WORK/apt")"
    note "$(grep -E '^(Inst|Conf) ' "$WORK/apt" | tr '\n' ' ')"
}

# Where the arm64 sysroot keeps its packages' lists (scripts/arm64-build.sh), and the root the
# arm64 package is built in (scripts/package-root.sh).
arm64_settings() {
    # shellcheck source=scripts/arm64-build.sh
    source "$SOURCE/scripts/arm64-build.sh"
    # shellcheck source=scripts/package-root.sh
    source "$SOURCE/scripts/package-root.sh"
}

# apt on arm64 would take the arm64 package and find everything it depends on in Debian's arm64
# archive: a simulation on a system that has nothing installed yet, with the lists of the
# archive's arm64 packages that the sysroot was made from.
case_installable_arm64() {
    arm64_settings
    : >"$WORK/status"
    mkdir -p "$WORK/cache/archives/partial"
    apt-get -o APT::Architecture=arm64 -o APT::Architectures=arm64 \
        -o Dir::Etc::sourcelist="$ARM64_SYSROOT/etc/apt/sources.list" \
        -o Dir::Etc::sourceparts="$ARM64_SYSROOT/etc/apt/sources.list.d" \
        -o Dir::Etc::preferencesparts="$ARM64_SYSROOT/etc/apt/preferences.d" \
        -o Dir::State::Lists="$ARM64_SYSROOT/var/lib/apt/lists" -o Dir::State::status="$WORK/status" \
        -o Dir::Cache="$WORK/cache" -o Debug::NoLocking=1 install --simulate "$DEB" >"$WORK/apt" 2>&1 ||
        fail "apt refuses it: $(cat "$WORK/apt")"
    grep -q "^Inst pelmora ($VERSION local-deb \[arm64\])" "$WORK/apt" ||
        fail "apt would not install it: $(cat "$WORK/apt")"
    ! grep -E '^Inst ' "$WORK/apt" | grep -v '\[arm64\]' | grep -v '\[all\]' ||
        fail "apt would install packages for another machine"
    note "$(grep -c '^Inst ' "$WORK/apt") packages for arm64, pelmora among them"
}

# The arm64 package depends on the packages this machine's does, as dpkg-shlibdeps found them for
# each (the versions are each architecture's own), and on nothing else.
case_depends_arm64() {
    local name
    for name in "$HOST_NAME" "$ARM64_NAME"; do
        dpkg-deb -f "$FOLDER/packages/$name" Depends | sed 's/ ([^)]*)//g' >"$WORK/$name.depends"
        note "$name: $(dpkg-deb -f "$FOLDER/packages/$name" Depends)"
    done
    diff -u "$WORK/$HOST_NAME.depends" "$WORK/$ARM64_NAME.depends" ||
        fail "$ARM64_NAME depends on other packages than $HOST_NAME"
    grep -q 'libode8' "$WORK/$ARM64_NAME.depends" || fail "$ARM64_NAME does not depend on ODE"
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
    # The program opens its own window and writes one line: a menu told it needs a terminal opens
    # an empty terminal window beside it.
    local terminal
    terminal=$(sed -n 's/^Terminal=//p' "$entry")
    [ "$terminal" = false ] || fail "Terminal is '$terminal', not false"
    # Taskbars match the running window to its entry by the class part of its WM_CLASS, which is
    # the registered class (the e2e window case reads it off the window).
    [ "$(sed -n 's/^StartupWMClass=//p' "$entry")" = Kesmor ] ||
        fail "StartupWMClass is not the window's class, Kesmor"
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
    # The banner is quoted, as it is written: in a plain terminal, without bold, it still reads as
    # the text the program writes.
    # shellcheck disable=SC1111 # man renders the page's quotes as typographic ones
    grep -qE "(“|\")$BANNER(”|\")" "$WORK/text" || fail "the page does not quote the banner '$BANNER'"
    lexgrog "$page" >"$WORK/whatis" || fail "no whatis entry: $(cat "$WORK/whatis")"
    note "$(cat "$WORK/whatis")"
}

# Where the Windows build keeps its dependencies, its Wine and its test build.
windows_settings() {
    # shellcheck source=scripts/windows-build.sh
    source "$SOURCE/scripts/windows-build.sh"
}

# What the archive holds, nothing but these at its top, none of them in a folder: the program,
# stripped, and text files with Windows line ends, the licences as the texts they come from.
case_zip_contents() {
    unzip -Z1 "$ZIP" | sort >"$WORK/names" || fail "unzip cannot list $ZIP_NAME"
    diff -u - "$WORK/names" <<'EOF' || fail "the archive holds other files than these"
LICENSE-GCC-runtime.txt
LICENSE-ODE.txt
LICENSE-mingw-w64.txt
LICENSE-winpthreads.txt
LICENSE.txt
README.txt
pelmora.exe
EOF
    local exe=$UNZIPPED/pelmora.exe
    note "pelmora.exe: $(file -b "$exe")"
    # file(1) words it "PE32+ executable (console) x86-64" or, newer, "PE32+ executable for MS
    # Windows 5.02 (console), x86-64".
    grep -qE '^PE32\+ executable( for MS Windows [0-9.]+)? \(console\),? x86-64' <<<"$(file -b "$exe")" ||
        fail "not a 64-bit console program"
    ! grep -q '\.debug' <<<"$(x86_64-w64-mingw32-objdump -h "$exe")" || fail "pelmora.exe is not stripped"

    local text name
    for text in "$UNZIPPED"/*.txt; do
        name=$(basename "$text")
        awk '!/\r$/ { bad = 1 } END { exit bad }' "$text" || fail "$name has lines without Windows' line end"
        tr -d '\r' <"$text" >"$WORK/$name"
    done

    cmp -s "$SOURCE/LICENSE" "$WORK/LICENSE.txt" || fail "LICENSE.txt is not LICENSE"
    # ODE's own file, from Debian's source package as scripts/windows-build.sh unpacks it.
    windows_settings
    local ode=$ODE_SOURCE/LICENSE-BSD.TXT
    cmp -s "$ode" "$WORK/LICENSE-ODE.txt" || fail "LICENSE-ODE.txt is not ODE's $ode"
    # Each notice is whole paragraphs of the copyright file of Debian's package, among them the
    # ones that grant what the static link needs.
    local source wanted
    while read -r name source wanted; do
        awk -v source="$source" -v name="$name" '
            BEGIN { RS = ""; while ((getline paragraph <source) > 0) known[paragraph] = 1 }
            !($0 in known) { print name ": not a paragraph of " source ": " $0; bad = 1 }
            END { exit bad }' "$WORK/$name" >&2 || fail "$name is not $source's own text"
        grep -qxF "$wanted" "$WORK/$name" || fail "$name lacks '$wanted'"
    done <<'EOF'
LICENSE-GCC-runtime.txt /usr/share/doc/gcc-mingw-w64-base/copyright GCC RUNTIME LIBRARY EXCEPTION
LICENSE-winpthreads.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright Copyright: 2011-2016 mingw-w64 project
LICENSE-winpthreads.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright Copyright: 2010 Lockless Inc.
LICENSE-mingw-w64.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright License: ZPL-2.1
LICENSE-mingw-w64.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright License: Lucent
EOF

    # README.txt is packaging/README.txt.in under the project's version: plain ASCII text under the
    # version's title, which tells by the archive's name how to unpack, run, end and remove it;
    # README.md names the archive too.
    local readme=$WORK/README.txt
    sed "s/@PROJECT_VERSION@/$VERSION/g" "$SOURCE/packaging/README.txt.in" | diff -u - "$readme" ||
        fail "README.txt is not packaging/README.txt.in under version $VERSION"
    [ "$(head -n 1 "$readme")" = "Pelmora $VERSION" ] || fail "README.txt's title is '$(head -n 1 "$readme")'"
    ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$readme" || fail "README.txt is not ASCII"
    ! grep -nE '`|\]\(|^#|\*\*' "$readme" || fail "README.txt has Markdown's marks"
    local told
    for told in "$ZIP_NAME" "unzip it anywhere" "double-click" "Escape" "delete the folder"; do
        grep -qF "$told" <<<"$(tr '\n' ' ' <"$readme")" || fail "README.txt does not say '$told'"
    done
    # Commands stand indented on lines of their own, to be typed as they are.
    grep -qxF "    pelmora.exe > out.txt" "$readme" || fail "README.txt does not set out its command"
    grep -qF "\`$ZIP_NAME\`" "$SOURCE/README.md" || fail "the README does not name $ZIP_NAME"
}

# The program unzipped into the empty folder, run from there with only the archive's files beside
# it, through a case of the Windows end-to-end driver, under the Wine prefix and with the windrive
# of the Windows test build (build-windows/).
case_zip_e2e() {
    windows_settings
    bash "$SOURCE/tests/e2e/e2e_windows.sh" "${E2E_CASE:?end-to-end case}" "$UNZIPPED/pelmora.exe" \
        "${XDRIVE:?path of xdrive}" "$WINDOWS_BUILD/tests/windrive.exe" "${WINE_COMMAND[@]}" ||
        fail "e2e_windows.sh $E2E_CASE failed on the unzipped pelmora.exe"
}

# The same commit packaged again by scripts/package, in a second clone at another path, later, in
# another time zone and with another umask, gives the same bytes, and no file holds a folder
# either packaging was built in. The clone holds what this tree does, uncommitted changes
# included. The cross-built ODE and the root the arm64 package is built in are this tree's, made
# once, so the folders they are in are looked for in the programs instead.
case_reproducible() {
    windows_settings
    arm64_settings
    local clone=$FOLDER/second-clone
    rm -rf "$clone"
    git clone -q --no-checkout "$SOURCE" "$clone" || fail "cannot clone $SOURCE"
    git -C "$clone" checkout -q --detach "$(git -C "$SOURCE" rev-parse HEAD)" ||
        fail "cannot check out HEAD in the clone"
    # shellcheck disable=SC2016 # the script is sh's, with its own $f
    (cd "$SOURCE" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' copy |
        tar --null -T - -cf -) | tar -xf - -C "$clone" || fail "cannot lay this tree's files over the clone"
    (cd "$SOURCE" && git ls-files -z --deleted) | (cd "$clone" && xargs -0 -r rm -f)

    (cd "$clone" && umask 0002 && TZ=Pacific/Kiritimati PELMORA_WINDOWS_DEPS=$WINDOWS_DEPS \
        PELMORA_PACKAGE_ROOT=$PACKAGE_ROOT scripts/package) >"$WORK/second" 2>&1 ||
        { tail -n 40 "$WORK/second" >&2; fail "scripts/package failed in the clone"; }
    local name first second
    for name in "$HOST_NAME" "$ARM64_NAME" "$ZIP_NAME"; do
        first=$FOLDER/packages/$name
        second=$clone/out/packages/$name
        cmp "$first" "$second" >"$WORK/cmp" 2>&1 ||
            fail "$name differs between the two packagings: $(cat "$WORK/cmp")"
        note "$name: $(stat -c %s "$first") bytes, the same from both clones"
    done

    # No folder of either packaging in the programs: sources, build trees, ODE's cross-build, the
    # arm64 sysroot, the package root.
    local program folder
    for program in "$HOST_UNPACKED/usr/games/pelmora" "$ARM64_UNPACKED/usr/games/pelmora" \
        "$UNZIPPED/pelmora.exe"; do
        for folder in "$SOURCE" "$clone" "$WINDOWS_DEPS" "$ARM64_SYSROOT" "$PACKAGE_ROOT"; do
            ! grep -qaF "$folder" "$program" || fail "$(basename "$program") names $folder"
        done
    done
    rm -rf "$clone"
}

# The arm64 package made twice more from the source package by reprotest, in the root it is built
# in: once as a release is made, once with all that reprotest varies changed: the time (400 days
# on, under faketime), the locale (Estonian, which sorts unlike English), the user (another one
# than root), the order of each folder's files (disorderfs), the path of the build, the time
# zone, the umask, the host and domain names, the kernel's name and version, the processors, the
# home folder, PATH and the environment. Both give the same bytes, which are the release's.
readonly REPROTEST_FAKETIME=+400days+7hours
case_reprotest_arm64() {
    arm64_settings
    local folder=$FOLDER/reprotest
    as_root rm -rf "$folder"
    mkdir -p "$folder/tree" "$folder/tmp"
    # The build runs as another user, who writes its scratch files here too.
    chmod 1777 "$folder/tmp"
    dpkg-source -x "$FOLDER/release/pelmora_$VERSION.dsc" "$folder/tree/pelmora-$VERSION" \
        >"$WORK/extract" 2>&1 || fail "dpkg-source cannot unpack the source package: $(cat "$WORK/extract")"
    FAIL_LOGS+=(reprotest)
    in_package_root --as-root "$folder" env TMPDIR=/build/tmp reprotest --verbosity=1 \
        --vary=user_group.available+="$PACKAGE_ROOT_USER:$PACKAGE_ROOT_USER" \
        --vary=domain_host.use_sudo=1 --vary=time.faketimes+="$REPROTEST_FAKETIME" \
        --vary=locales.locale+="$PACKAGE_ROOT_LOCALE" --store-dir=/build/out \
        -c "cd pelmora-$VERSION && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage --no-sign -aarm64 \
            -Pcross,nocheck -B -Jauto" tree '*.deb' \
        -- null >"$WORK/reprotest" 2>&1 || fail "reprotest failed"
    grep -qx 'Reproduction successful' "$WORK/reprotest" || fail "reprotest did not reproduce the package"
    # What the second build varied, as reprotest says.
    local variation
    for variation in "FAKETIME variation: faketime = $REPROTEST_FAKETIME" \
        "LOCALE variation: LC_ALL = $PACKAGE_ROOT_LOCALE" "DISORDERFS variation" "UMASK variation" \
        "DOMAIN_HOST variation" "KERNEL variation"; do
        grep -qF "$variation" "$WORK/reprotest" || fail "reprotest did not vary '$variation'"
    done
    ! grep -F 'IGNORING' "$WORK/reprotest" >&2 || fail "reprotest left a variation out"
    local sums
    sums=$(cat "$folder/out/SHA256SUMS")
    [ "$sums" = "$(sha256sum "$DEB" | cut -d' ' -f1)  ./$NAME" ] ||
        fail "reprotest made other packages than the release's $NAME: $sums"
    note "$NAME: the same bytes from reprotest's two builds and the release's: ${sums%% *}"
    as_root rm -rf "$folder"
}

# linux_hardening TREE MARKING FLAG: hardening-check on the packaged Linux program says yes to
# everything but two lines it cannot tell, which the objects of its release build TREE show
# instead: the compiler's own record of its options (stack clash protection and FLAG, the
# control-flow protection), and the control-flow marking MARKING. Stack clash probes show only in
# functions with large stack frames, which the program has none of; and Debian 12's start-up
# files (crt1.o, crti.o) have no control-flow marking, so the linked program loses the marking
# each of its objects has.
linux_hardening() {
    local tree=$1 marking=$2 flag=$3
    local program=$UNPACKED/usr/games/pelmora
    hardening-check "$program" >"$WORK/check" 2>&1
    note "$(tr '\n' ' ' <"$WORK/check")"
    local line
    for line in "Position Independent Executable: yes" "Stack protected: yes" \
        "Fortify Source functions: yes" "Read-only relocations: yes" "Immediate binding: yes"; do
        grep -qF " $line" "$WORK/check" || fail "hardening-check does not say '$line'"
    done
    grep -qE "^ Stack clash protection: (yes|unknown)" "$WORK/check" || fail "no stack clash protection"
    grep -qE "^ Control flow integrity: (yes|no)" "$WORK/check" || fail "no line on control flow"

    local objects object
    mapfile -t objects < <(find "$tree/CMakeFiles" -name '*.o' | sort)
    [ ${#objects[@]} -ge 10 ] || fail "only ${#objects[@]} objects in $tree"
    for object in "${objects[@]}"; do
        grep -qF "$marking" <<<"$(readelf -n "$object")" || fail "$object is not marked '$marking'"
        readelf --debug-dump=info "$object" 2>/dev/null | grep -m 1 DW_AT_producer >"$WORK/producer"
        { grep -q -- '-fstack-clash-protection' "$WORK/producer" &&
            grep -q -- "$flag" "$WORK/producer"; } ||
            fail "$object was not compiled with stack clash protection and $flag: $(cat "$WORK/producer")"
    done
    note "${#objects[@]} objects compiled with stack clash protection and $flag, marked '$marking'"
}

# The CMake build tree that debhelper made the ARCH package in, within its release build folder.
debhelper_tree() {
    local folder=$FOLDER/release
    [ "$1" = "$HOST_ARCH" ] || folder+=-$1
    echo "$folder/pelmora-$VERSION/obj-$(dpkg-architecture -a"$1" -qDEB_HOST_GNU_TYPE 2>/dev/null)"
}

case_hardening() {
    linux_hardening "$(debhelper_tree "$HOST_ARCH")" 'x86 feature: IBT, SHSTK' -fcf-protection

    # The Windows program: ASLR with high entropy and DEP, and the stack protector in our code.
    local exe=$UNZIPPED/pelmora.exe flag
    x86_64-w64-mingw32-objdump -p "$exe" >"$WORK/pe"
    for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
        grep -qw "$flag" "$WORK/pe" || fail "pelmora.exe lacks $flag"
    done
    mapfile -t objects < <(find "$FOLDER/release-windows/CMakeFiles" -name '*.obj' | sort)
    local guarded=0
    for object in "${objects[@]}"; do
        ! grep -qw __stack_chk_guard <<<"$(x86_64-w64-mingw32-nm "$object")" || guarded=$((guarded + 1))
    done
    [ "$guarded" -gt 0 ] || fail "none of the ${#objects[@]} Windows objects has the stack protector"
    note "pelmora.exe: HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; $guarded of ${#objects[@]} objects guard their stack"
}

# The arm64 program as the amd64 one. hardening-check reads its first five lines from the
# program's headers, symbols and dynamic section, for any machine; it looks for stack clash probes
# in what this machine's objdump, which knows no arm64, disassembles, and for control-flow marking
# of x86's kind only. arm64's kind is branch protection: return addresses signed (PAC) and branch
# targets marked (BTI).
case_hardening_arm64() {
    linux_hardening "$(debhelper_tree arm64)" 'AArch64 feature: BTI, PAC' -mbranch-protection=standard
}

# The arm64 program unpacked from its package, through a case of the end-to-end driver under the
# qemu of the arm64 build, the sysroot's libraries beside it as arm64 Debian's packages would
# install them.
case_arm64_e2e() {
    arm64_settings
    bash "$SOURCE/tests/e2e/e2e.sh" "${E2E_CASE:?end-to-end case}" "$ARM64_UNPACKED/usr/games/pelmora" \
        "${XDRIVE:?path of xdrive}" "" "${ARM64_COMMAND[@]}" ||
        fail "e2e.sh $E2E_CASE failed on the arm64 package's program"
}

# Both packages as a user of another Debian release installs them: in a clean root of that
# release, from this machine's archive (scripts/debian-root.sh), apt installs this machine's
# package with all it depends on, then, in its place, the arm64 one with its arm64 dependencies
# (arm64 added to the root's architectures, as on a machine that runs both). Each program runs
# there on this case's X server: banner, boxes, Escape, 0. The amd64 one in the root itself, the
# arm64 one under qemu with the root's arm64 libraries.
readonly RELEASE_FIGURE_SECONDS=90
case_release() {
    local release=${E2E_CASE:?release} root=$FOLDER/root-${E2E_CASE}
    # shellcheck source=scripts/debian-root.sh
    source "$SOURCE/scripts/debian-root.sh"
    arm64_settings
    make_debian_root "$release" "$root" >"$WORK/root" 2>&1 ||
        fail "cannot make a root of $release: $(tail -n 5 "$WORK/root")"
    note "$(cat "$WORK/root")"
    as_root mkdir -p "$root/srv/pelmora"
    as_root cp "$DEB" "$FOLDER/packages/$ARM64_NAME" "$root/srv/pelmora/"
    in_debian_root "$root" dpkg --add-architecture arm64 || fail "cannot add arm64 to the root"
    start_server
    local name arch
    for name in "$HOST_NAME" "$ARM64_NAME"; do
        arch=$(dpkg-deb -f "$FOLDER/packages/$name" Architecture)
        in_debian_root "$root" env DEBIAN_FRONTEND=noninteractive sh -c \
            "apt-get update -q && apt-get install -y -q ./srv/pelmora/$name" >"$WORK/apt" 2>&1 ||
            fail "apt cannot install $name in $release: $(tail -n 20 "$WORK/apt")"
        note "$name in $release: $(grep -c '^Setting up ' "$WORK/apt") packages set up"
        # shellcheck disable=SC2016 # dpkg-query's own fields
        [ "$(in_debian_root "$root" dpkg-query -W -f='${Architecture} ${Version}' pelmora)" = \
            "$arch $VERSION" ] || fail "apt did not install pelmora $VERSION for $arch"
        if [ "$arch" = arm64 ]; then
            release_run "${ARM64_COMMAND[0]}" -L "$root" "$root/usr/games/pelmora"
        else
            release_run in_debian_root "$root" env DISPLAY="$DISPLAY" \
                DBUS_SESSION_BUS_ADDRESS=disabled: /usr/games/pelmora
        fi
        note "$name runs in $release: banner, boxes, Escape, 0"
    done
    # A root that fails its case stays for a look, until the next run makes it anew.
    as_root rm -rf "$root"
}

# release_run COMMAND...: the installed program, run by COMMAND on a server of this case's: its
# banner, its boxes in the middle of its window, and its end with 0 on Escape.
release_run() {
    launch "$WORK/stdout" "$@"
    wait_for "$RELEASE_FIGURE_SECONDS" "the banner" banner_written
    expect_banner "once it runs"
    local window
    wait_for "$RELEASE_FIGURE_SECONDS" "the window" release_window_shown
    window=$RELEASE_WINDOW
    wait_for "$RELEASE_FIGURE_SECONDS" "boxes in the middle of the window" release_boxes "$window"
    "$XDRIVE" send "$window" Escape || fail "cannot press Escape"
    wait_end 30
    expect_code 0
    expect_banner "at its end"
}

# Whether the program's one window is shown; its id goes to RELEASE_WINDOW.
release_window_shown() {
    RELEASE_WINDOW=$(xdotool search --onlyvisible --name '^Pelmora$' 2>/dev/null | sort -u)
    [ -n "$RELEASE_WINDOW" ] && [ "$(wc -l <<<"$RELEASE_WINDOW")" -eq 1 ]
}

# Whether the middle of window $1 shows a few settled boxes' worth of lit box pixels.
release_boxes() {
    "$XDRIVE" picture "$1" >"$WORK/picture" || fail "cannot read the window's pixels"
    [ "$(awk '$1 == "middle_box" { print $2 }' "$WORK/picture")" -ge 2000 ]
}

# value_of FILE KEY: the value that follows KEY among the version record's strings, one a line.
value_of() { awk -v key="$2" 'found && NF { print; exit } $0 ~ key "$" { found = 1 }' "$1"; }

# What pelmora.exe tells Windows of itself: a version record with the project's version and
# LICENSE's copyright, and a manifest, valid XML, that Wine's loader reads whole as the program
# starts: the Windows versions it is made for, the rights it runs with, its DPI awareness.
case_zip_resources() {
    local exe=$UNZIPPED/pelmora.exe
    wrestool -l "$exe" >"$WORK/resources" || fail "wrestool cannot read pelmora.exe"
    note "$(tr '\n' ' ' <"$WORK/resources")"
    grep -q -- "--type=16 --name=1 " "$WORK/resources" || fail "no version record"
    grep -q -- "--type=24 --name=1 " "$WORK/resources" || fail "no manifest for the program's start"

    wrestool -x --raw --type=16 --name=1 "$exe" >"$WORK/version.bin"
    iconv -f UTF-16LE -t UTF-8 -c "$WORK/version.bin" | tr '\0' '\n' >"$WORK/version.txt"
    local key want copyright
    copyright=$(grep -m 1 '^Copyright (c) ' "$SOURCE/LICENSE")
    while IFS='|' read -r key want; do
        [ "$(value_of "$WORK/version.txt" "$key")" = "$want" ] ||
            fail "$key is '$(value_of "$WORK/version.txt" "$key")', expected '$want'"
    done <<RECORD
ProductName|Pelmora
FileVersion|$VERSION
ProductVersion|$VERSION
OriginalFilename|pelmora.exe
LegalCopyright|$copyright
FileDescription|Pelmora rigid-body demonstration
RECORD
    # The numbers Windows compares, in VS_FIXEDFILEINFO after its signature: the file's and the
    # product's version, each as major.minor and patch.0.
    local words major minor patch
    IFS=. read -r major minor patch <<<"$VERSION"
    words=$(od -An -v -tx4 "$WORK/version.bin" | tr -s ' \n' '\n' | grep -A 5 -m 1 '^feef04bd$' |
        tail -n 4 | tr '\n' ' ')
    [ "$words" = "$(printf '%04x%04x %04x0000 %04x%04x %04x0000 ' "$major" "$minor" "$patch" \
        "$major" "$minor" "$patch")" ] || fail "the record's version numbers are $words, not $VERSION"

    local manifest=$WORK/manifest.xml
    wrestool -x --raw --type=24 --name=1 "$exe" >"$manifest"
    xmllint --noout "$manifest" 2>"$WORK/xmllint" ||
        fail "the manifest is not well-formed XML: $(cat "$WORK/xmllint")"
    xpath() { xmllint --xpath "$1" "$manifest" 2>/dev/null; }
    [ "$(xpath 'string(/*[local-name()="assembly"]/*[local-name()="assemblyIdentity"]/@version)')" = "$VERSION.0" ] ||
        fail "the manifest's version is not $VERSION.0"
    [ "$(xpath 'string(//*[local-name()="requestedExecutionLevel"]/@level)')" = asInvoker ] ||
        fail "the manifest does not ask to run as its invoker"
    [ "$(xpath 'string(//*[local-name()="dpiAware"])')" = false ] ||
        fail "the manifest does not say dpiAware false"
    [ "$(xpath 'string(//*[local-name()="dpiAwareness"])')" = unaware ] ||
        fail "the manifest does not say dpiAwareness unaware"
    # Windows 7, 8, 8.1, and 10 and 11, by Microsoft's identifiers for them.
    xpath '//*[local-name()="supportedOS"]/@Id' | tr ' ' '\n' | sed -n 's/^Id="\(.*\)"$/\1/p' |
        sort >"$WORK/systems"
    diff -u - "$WORK/systems" <<'SYSTEMS' || fail "the manifest names other Windows versions than 7 to 11"
{1f676c76-80e1-4239-95bb-83d0f6d0da78}
{35138b9a-5d96-4fbd-8e2d-a2440225f93a}
{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}
{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}
SYSTEMS

    # Wine's loader, as it starts the program, reads the manifest from it and parses it to its
    # end. Started without a display, the program then ends at once.
    windows_settings
    local wine=("${WINE_COMMAND[@]/WINEDEBUG=-all/WINEDEBUG=+actctx}")
    env -u DISPLAY "${wine[@]}" "$exe" >/dev/null 2>"$WORK/wine" </dev/null
    sed -n '/looking for res #0001 in module .*pelmora\.exe/,$p' "$WORK/wine" | grep ':actctx:' |
        grep -v RtlFindActivationContextSectionString >"$WORK/loader"
    grep -q 'parse_manifest parsing manifest' "$WORK/loader" ||
        fail "Wine found no manifest in pelmora.exe: $(head -n 5 "$WORK/loader")"
    ! grep -E 'err:actctx|failed to parse' "$WORK/loader" >&2 || fail "Wine could not parse the manifest"
    grep -q "parse_assembly_identity_elem name=L\"Pelmora\" version=$VERSION.0" "$WORK/loader" ||
        fail "Wine read no identity Pelmora $VERSION.0: $(head -n 5 "$WORK/loader")"
    grep -q 'got L"dpiAwareness" L"unaware"' "$WORK/loader" || fail "Wine read no DPI awareness"
}

case $CASE in
build) case_build ;;
reproducible) case_reproducible ;;
hardening) case_hardening ;;
hardening-arm64) case_hardening_arm64 ;;
contents-arm64) case_contents ;;
depends-arm64) case_depends_arm64 ;;
installable-arm64) case_installable_arm64 ;;
reprotest-arm64) case_reprotest_arm64 ;;
arm64-e2e) case_arm64_e2e ;;
zip-resources) case_zip_resources ;;
contents) case_contents ;;
installable) case_installable ;;
libraries) case_libraries ;;
desktop-entry) case_desktop_entry ;;
manual) case_manual ;;
zip-contents) case_zip_contents ;;
zip-e2e) case_zip_e2e ;;
release) case_release ;;
*) fail "no such case" ;;
esac
note passed
