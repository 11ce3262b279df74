#!/usr/bin/env bash
# How scripts/windows-build.sh takes ODE from Debian's source package, by its own functions.
#
#   windows_deps.sh unpack FOLDER
#   windows_deps.sh fresh FOLDER LINUX_BUILD
#   windows_deps.sh stamps FOLDER
#
# "unpack": made-up source packages of an ODE in FOLDER, a sample or test file in each folder that
# is left out, unpacked by unpack_ode: the library's files and Debian's patches to them are there,
# nothing of a left-out folder is, nor a patch to one; a patch to both, a sample folder the list
# does not name, or an archive the .dsc does not vouch for stops it before anything is written.
#
# "fresh": the Windows build's dependencies made afresh, as on a new machine, in FOLDER
# (PELMORA_WINDOWS_DEPS), over what an older build left there: the whole source package and a
# recipe of its own. Of ODE only the library's sources, its licence, its build and its
# installation are left: no demo, drawstuff or tests folder, no downloaded archive, nothing of the
# older build. The library names no folder it was built in, a second build fetches nothing, and the
# program and its tests built against it pass the physics suite under Wine (the Wine of
# build-windows/, which scripts/test starts), the fixed-seed scenes compared with LINUX_BUILD's.
#
# "stamps": a dependency whose build fails leaves no recipe behind.
set -uo pipefail
export LC_ALL=C

readonly CASE=${1:?case}
readonly FOLDER=${2:?folder to work in}
readonly LINUX_BUILD=${3:-}
readonly START_SECONDS=60
SOURCE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly SOURCE

# shellcheck source=tests/support/driver.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/driver.sh"
FAIL_LOGS=(log build ctest)

# The folders, by any name, that hold samples or tests in ODE's source package.
sample_folders() {
    find "$1" -type d \( -name demo -o -name demos -o -name drawstuff -o -name tests -o -name test \
        -o -name testsuites \) -printf '%P\n'
}

# make_package DIR VARIANT: a source package of a made-up ODE 9.9 in DIR, as apt-get source
# downloads it. VARIANT "good" has a sample or test file in every left-out folder and two
# patches, one to the library and one to the drawing library; "mixed" adds a patch to both, "stray"
# a sample folder elsewhere, "tampered" an .orig archive that is not the one the .dsc names.
make_package() {
    local dir=$1 variant=$2
    local tree=$dir/tree top=$dir/tree/ode-9.9
    mkdir -p "$top/ode/src" "$top/include/ode" "$dir/tree/debian/patches"
    echo "project(ODE)" >"$top/CMakeLists.txt"
    echo "BSD licence" >"$top/LICENSE-BSD.TXT"
    printf 'int step() { return 1; }\n' >"$top/ode/src/step.cpp"
    echo "// ODE's API" >"$top/include/ode/ode.h"
    local file
    for file in ode/demo/demo_boxes.cpp drawstuff/src/drawstuff.cpp include/drawstuff/drawstuff.h \
        tests/main.cpp bindings/python/demos/tutorial.py libccd/src/testsuites/main.c \
        ou/test/outest.cpp ode/doc/main.dox; do
        mkdir -p "$(dirname "$top/$file")"
        echo "left out" >"$top/$file"
    done
    if [ "$variant" = stray ]; then
        mkdir -p "$top/contrib/examples"
        echo "a sample" >"$top/contrib/examples/boxes.cpp"
    fi

    local patches=$tree/debian/patches
    cat >"$patches/library.patch" <<'EOF'
Description: the step returns 2
--- a/ode/src/step.cpp
+++ b/ode/src/step.cpp
@@ -1 +1 @@
-int step() { return 1; }
+int step() { return 2; }
EOF
    cat >"$patches/drawstuff.patch" <<'EOF'
--- a/drawstuff/src/drawstuff.cpp	2020-01-01 00:00:00.000000000 +0000
+++ b/drawstuff/src/drawstuff.cpp	2020-01-01 00:00:00.000000000 +0000
@@ -1 +1 @@
-left out
+patched
EOF
    printf '# applied in this order\nlibrary.patch\ndrawstuff.patch -p1\n' >"$patches/series"
    if [ "$variant" = mixed ]; then
        cat "$patches/drawstuff.patch" "$patches/library.patch" >"$patches/both.patch"
        echo both.patch >>"$patches/series"
    fi
    echo "3.0 (quilt)" >"$tree/debian/format"

    tar -czf "$dir/ode_9.9.orig.tar.gz" -C "$tree" ode-9.9
    tar -cJf "$dir/ode_9.9-1.debian.tar.xz" -C "$tree" debian
    {
        printf 'Format: 3.0 (quilt)\nSource: ode\nVersion: 2:9.9-1\nChecksums-Sha256:\n'
        (cd "$dir" && for file in ode_9.9.orig.tar.gz ode_9.9-1.debian.tar.xz; do
            printf ' %s %s %s\n' "$(sha256sum <"$file" | cut -d ' ' -f 1)" "$(stat -c %s "$file")" "$file"
        done)
        printf -- '-----BEGIN PGP SIGNATURE-----\n\nabc\n-----END PGP SIGNATURE-----\n'
    } >"$dir/ode_9.9-1.dsc"
    if [ "$variant" = tampered ]; then
        echo "one more file" >"$top/extra"
        tar -czf "$dir/ode_9.9.orig.tar.gz" -C "$tree" ode-9.9
    fi
    rm -rf "$tree"
}

case_unpack() {
    source "$SOURCE/scripts/windows-build.sh"
    rm -rf "$FOLDER"
    local variant outcome dir file
    while read -r variant outcome; do
        dir=$FOLDER/$variant
        mkdir -p "$dir/downloads"
        make_package "$dir/downloads" "$variant"
        if unpack_ode "$dir/downloads" "$dir/ode" >"$WORK/log" 2>&1; then
            [ "$outcome" = unpacked ] || fail "$variant: unpacked, where it should stop"
        else
            [ "$outcome" = stopped ] || fail "$variant: unpack_ode failed"
            [ ! -e "$dir/ode" ] || fail "$variant: stopped, but wrote $(find "$dir/ode" | head -n 3)"
            note "$variant: stopped: $(tail -n 1 "$WORK/log")"
            continue
        fi
        for file in CMakeLists.txt LICENSE-BSD.TXT include/ode/ode.h; do
            [ -f "$dir/ode/$file" ] || fail "$variant: the library's $file is not there"
        done
        grep -qx 'int step() { return 2; }' "$dir/ode/ode/src/step.cpp" ||
            fail "$variant: Debian's patch to the library is not applied"
        [ -z "$(sample_folders "$dir/ode")" ] || fail "$variant: on disk: $(sample_folders "$dir/ode")"
        for file in bindings ode/doc; do
            [ ! -e "$dir/ode/$file" ] || fail "$variant: $file is on disk"
        done
        grep -q "drawstuff.patch left out" "$WORK/log" || fail "$variant: the patch to drawstuff is not said to be left out"
        note "$variant: unpacked: $(find "$dir/ode" -type f -printf '%P ')"
    done <<'EOF'
good unpacked
mixed stopped
stray stopped
tampered stopped
EOF
    rm -rf "$FOLDER"
}

case_fresh() {
    [ -n "$LINUX_BUILD" ] || fail "no Linux build given"
    local deps=$FOLDER/deps
    rm -rf "$FOLDER"
    # What an older build left: the source package unpacked whole, and its own recipe.
    mkdir -p "$deps/ode-source/ode" "$deps/ode"
    echo "ode: an older recipe" >"$deps/ode/recipe"
    echo "project(ODE)" >"$deps/ode-source/ode/CMakeLists.txt"

    # shellcheck source=scripts/windows-build.sh
    PELMORA_WINDOWS_DEPS=$deps source "$SOURCE/scripts/windows-build.sh"
    [ "$WINDOWS_DEPS" = "$deps" ] || fail "the dependencies go to $WINDOWS_DEPS, not $deps"

    build_windows "$FOLDER/build" -DPELMORA_TESTS=ON -DPELMORA_LINUX_BUILD="$LINUX_BUILD" \
        >"$WORK/build" 2>&1 || fail "the Windows build failed"

    [ ! -e "$deps/ode-source" ] || fail "the older build's ode-source is left"
    [ -z "$(sample_folders "$deps")" ] || fail "sample or test folders on disk: $(sample_folders "$deps")"
    find "$deps" -type f \( -name '*.dsc' -o -name '*.tar' -o -name '*.tar.*' -o -name '*.diff.gz' \
        -o -name '*.deb' \) -printf '%P\n' >"$WORK/archives"
    [ ! -s "$WORK/archives" ] || fail "downloaded archives left: $(tr '\n' ' ' <"$WORK/archives")"

    local library=$deps/ode/lib/libode_doubles.a
    [ -f "$library" ] || fail "no double-precision static ODE in $deps/ode/lib"
    ! grep -qaF "$FOLDER" "$library" || fail "the library names the folder it was built in, $FOLDER"
    local licence=$deps/ode/share/doc/ode/LICENSE-BSD.TXT
    cmp -s "$ODE_SOURCE/LICENSE-BSD.TXT" "$licence" || fail "ODE's licence is not in $licence"
    note "$(du -sh "$deps" | cut -f 1) in $(find "$deps" -mindepth 1 -maxdepth 1 -printf '%f ')"

    # The recipe holds: nothing is fetched again, nothing built again.
    private_apt() {
        echo "private_apt $*: ODE fetched again" >&2
        return 1
    }
    local built
    built=$(stat -c %Y.%i "$library")
    build_ode || fail "a second build of ODE does not keep the first"
    [ "$(stat -c %Y.%i "$library")" = "$built" ] || fail "a second build of ODE made the library again"

    ctest --test-dir "$FOLDER/build" -L physics --no-tests=error --output-on-failure \
        >"$WORK/ctest" 2>&1 || fail "the physics suite fails with these dependencies"
    grep -q 'physics\.SameEndStateAsLinux .*Passed' "$WORK/ctest" ||
        fail "the scenes were not compared with the Linux build's"
    note "$(grep 'tests passed' "$WORK/ctest")"
    rm -rf "$FOLDER"
}

# A dependency whose build fails leaves no recipe, so that the next build tries again, also where
# the caller handles the failure (errexit is off in a function called so, as build_windows calls
# them).
case_stamps() {
    local deps=$FOLDER/deps
    rm -rf "$FOLDER"
    # shellcheck source=scripts/windows-build.sh
    PELMORA_WINDOWS_DEPS=$deps source "$SOURCE/scripts/windows-build.sh"
    private_apt() {
        echo "private_apt $*: fails here" >&2
        return 1
    }
    # As an installation cut short fails: with part of it in place.
    build_dependency() {
        mkdir -p "$3"
        echo "build_dependency $1: fails here" >&2
        return 1
    }
    local dependency
    for dependency in ode googletest; do
        mkdir -p "$deps"
        if "build_$dependency" 2>>"$WORK/log"; then
            fail "$dependency: a build that failed was taken"
        fi
        [ ! -e "$deps/$dependency/recipe" ] || fail "$dependency: a build that failed left its recipe"
    done
    rm -rf "$FOLDER"
}

case $CASE in
unpack) case_unpack ;;
fresh) case_fresh ;;
stamps) case_stamps ;;
*) fail "no such case" ;;
esac
note passed
