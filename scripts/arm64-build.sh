# The arm64 Linux cross-build, shared by scripts/build-arm64, scripts/test, scripts/package and
# scripts/bench: a root file system of Debian's arm64 packages made once into build-arm64/sysroot
# (the sysroot), then the program and its tests, which CTest runs under qemu-user. Defines only
# functions and plain variables, so it may be sourced again, from any folder.
# shellcheck shell=bash

PELMORA_TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ARM64_BUILD=$PELMORA_TOP/build-arm64
# The sysroot may be shared with another clone (PELMORA_ARM64_SYSROOT), as the package tests do:
# it is made the same wherever it lives.
ARM64_SYSROOT=${PELMORA_ARM64_SYSROOT:-$ARM64_BUILD/sysroot}
ARM64_TOOLCHAIN=$PELMORA_TOP/cmake/aarch64-linux-gnu.cmake
# qemu-user for arm64, statically linked (a program linked dynamically would take the arm64
# libraries of the tests' LD_PRELOAD for its own): qemu-user-static's, or where a release has
# none, qemu-user's, which is static there.
arm64_qemu() {
    local program
    for program in /usr/bin/qemu-aarch64-static /usr/bin/qemu-aarch64; do
        [ ! -x "$program" ] || { echo "$program"; return 0; }
    done
    echo /usr/bin/qemu-aarch64-static
}
ARM64_QEMU=$(arm64_qemu)
# How an arm64 program of these builds is run here.
ARM64_COMMAND=("$ARM64_QEMU" -L "$ARM64_SYSROOT")
# What the program and its tests build against and run with, as Debian's arm64 packages: the
# libraries of the build's Dependencies, Mesa's drivers, GoogleTest (built, in libgtest-dev) and
# XTest for the tests' X client; and base-files, which on a release with /usr merged holds the
# links /lib and /bin into /usr, where the loader that programs name and the linker scripts'
# libraries are found.
ARM64_SYSROOT_PACKAGES=(libode-dev libgl-dev libglu1-mesa-dev libx11-dev libgl1-mesa-dri
                        libgtest-dev libxtst-dev base-files)

# arm64_step LOG COMMAND...: runs a step with its output added to LOG, shown only if it fails.
arm64_step() {
    local log=$1
    shift
    "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "failed: $*" >&2; return 1; }
}

# The machine's own Debian sources, as a file for mmdebstrap: the sysroot comes from where and
# from which release this machine's packages come. The machine's apt configuration is only read.
arm64_sources() {
    local list=$1 file
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cp /etc/apt/sources.list.d/debian.sources "$list.sources"
        echo "$list.sources"
    else
        for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ ! -f "$file" ] || cat "$file"
        done | grep -E '^deb[[:space:]]' >"$list.list"
        echo "$list.list"
    fi
}

# Symbolic links that name a path of their own system (libm.so -> /lib/aarch64-linux-gnu/...)
# would lead out of the sysroot into this machine's: each is made relative, within the sysroot.
arm64_relative_links() {
    local root=$1 link target
    while IFS= read -r -d '' link; do
        target=$(readlink "$link")
        ln -sfn "$(realpath -s -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
    done < <(find "$root" -type l -lname '/*' -print0)
}

# Debian's arm64 packages of SUITE from the sources SOURCES, unpacked into the sysroot, never
# installed (mmdebstrap's extract variant: no package's scripts run, so nothing needs emulating),
# with apt's lists of them kept for the package tests' look at what apt would install. mmdebstrap
# runs as root, as apt installs; its tar stream makes files of ours whoever we are, device nodes
# left out.
arm64_unpack() {
    local suite=$1 sources=$2 packages
    packages=$(IFS=, && echo "${ARM64_SYSROOT_PACKAGES[*]}")
    # mmdebstrap reads no apt configuration of the machine's: where the machine has the dates of
    # its archive's Release files go unchecked, as for an archive's old copy, so do they here.
    local options=()
    # grep reads to the end (no -q): a writer cut short would fail the pipe.
    ! apt-config dump 2>/dev/null | grep -x 'Acquire::Check-Valid-Until "false";' >/dev/null ||
        options+=('--aptopt=Acquire::Check-Valid-Until "false"')
    (
        set -o pipefail
        as_root mmdebstrap --variant=extract --architectures=arm64 --include="$packages" \
            --skip=cleanup/apt "${options[@]}" "$suite" - "$sources" |
            tar -x -C "$ARM64_SYSROOT" --exclude=./dev
    )
}

# Whether the sysroot SYSROOT holds what an arm64 program and its link are sent to: the loader the
# programs name, and each library its linker scripts (libc.so and the like) name, by the absolute
# paths they give, within the sysroot. Says what is missing.
arm64_sysroot_whole() {
    local root=$1 script path missing=()
    [ -e "$root/lib/ld-linux-aarch64.so.1" ] || missing+=(/lib/ld-linux-aarch64.so.1)
    while IFS= read -r script; do
        while IFS= read -r path; do
            [ -e "$root$path" ] || missing+=("$path (named by ${script#"$root"})")
        done < <(grep -E '^(GROUP|INPUT) *\(' "$script" | grep -oE '/[^ ()]+')
    done < <(grep -lE '^(GROUP|INPUT) *\(' "$root"/usr/lib/aarch64-linux-gnu/*.so 2>/dev/null)
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "arm64: the sysroot $root lacks ${missing[*]}" >&2
    return 1
}

# Makes the sysroot where it is not made yet, or not whole, once for every clone that shares it:
# Debian's arm64 packages from this machine's Debian release and sources, its links made
# relative; it is stamped only once it is whole.
make_arm64_sysroot() {
    local suite
    suite=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
    [ -n "$suite" ] || fail "arm64: /etc/os-release names no Debian release"
    local recipe="sysroot $suite arm64 at $ARM64_SYSROOT: ${ARM64_SYSROOT_PACKAGES[*]};"
    # The words of sysroots made with a dpkg database, which nothing reads now: those serve as
    # they are, and clones that share one keep it.
    recipe+=" links relative, dpkg database, apt lists"
    local stamp=$ARM64_SYSROOT/.pelmora-recipe
    [ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ] && arm64_sysroot_whole "$ARM64_SYSROOT" 2>/dev/null &&
        return 0
    mkdir -p "$(dirname "$ARM64_SYSROOT")"
    (
        flock -w 1800 9 || { echo "no turn to make the arm64 sysroot in time" >&2; exit 1; }
        [ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ] &&
            arm64_sysroot_whole "$ARM64_SYSROOT" 2>/dev/null && exit 0
        echo "arm64: making the sysroot of Debian $suite's arm64 packages in $ARM64_SYSROOT" >&2
        local log=$ARM64_SYSROOT.log work
        rm -rf "$ARM64_SYSROOT" "$log"
        work=$(mktemp -d)
        mkdir -p "$ARM64_SYSROOT"
        arm64_step "$log" arm64_unpack "$suite" "$(arm64_sources "$work/debian")" || exit 1
        arm64_relative_links "$ARM64_SYSROOT"
        rm -rf "$work" "$ARM64_SYSROOT"/var/cache/apt/archives/*.deb
        arm64_sysroot_whole "$ARM64_SYSROOT" || exit 1
        echo "$recipe" >"$stamp"
    ) 9>"$ARM64_SYSROOT.lock"
}

# Fails, saying why, unless qemu runs arm64 programs here: the sysroot's own loader is asked its
# version. Programs of the build start other programs of the build (the tests' probe, death tests)
# through the same command, so nothing depends on the kernel knowing arm64 programs.
check_arm64_emulator() {
    local said
    # Installed since this was sourced, maybe.
    ARM64_QEMU=$(arm64_qemu)
    ARM64_COMMAND=("$ARM64_QEMU" -L "$ARM64_SYSROOT")
    [ -x "$ARM64_QEMU" ] ||
        fail "arm64: $ARM64_QEMU is missing; qemu-user-static runs the arm64 programs here"
    ! LC_ALL=C readelf -l "$ARM64_QEMU" 2>/dev/null | grep 'program interpreter' >/dev/null ||
        fail "arm64: $ARM64_QEMU is not linked statically; qemu-user-static's is"
    said=$("${ARM64_COMMAND[@]}" "$ARM64_SYSROOT/lib/ld-linux-aarch64.so.1" --version 2>&1) ||
        fail "arm64: qemu cannot run arm64 programs on this machine: $said"
    grep -q '^ld.so ' <<<"$said" ||
        fail "arm64: qemu ran the sysroot's loader, which said: $said"
}

# configure_arm64 BUILD [CMAKE_ARGUMENT...]: makes the sysroot where not made yet, and configures
# BUILD for arm64.
configure_arm64() {
    local build=$1
    shift
    make_arm64_sysroot
    check_arm64_emulator
    cmake -S "$PELMORA_TOP" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$ARM64_TOOLCHAIN" \
        -DPELMORA_ARM64_SYSROOT="$ARM64_SYSROOT" -DPELMORA_QEMU_AARCH64="$ARM64_QEMU" "$@"
}

# build_arm64 BUILD [CMAKE_ARGUMENT...]: the same, then builds the program (and its tests, which
# CTest runs under qemu) in BUILD.
build_arm64() {
    configure_arm64 "$@"
    cmake --build "$1" -j "$(nproc)"
}
