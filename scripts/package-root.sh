# The clean root the arm64 Debian package is built in, as Debian builds a package for another
# machine: a Debian system of this machine's release and sources, made with mmdebstrap, with arm64
# among its architectures (multiarch), the cross-compilers, and the build dependencies that
# debian/control names installed for arm64 by apt; and what reprotest needs to build the package
# there again under another time, locale, user and file order. Made once into
# build-arm64/package-root and kept, like the arm64 sysroot; another clone may share it
# (PELMORA_PACKAGE_ROOT), as the package tests do. Made and entered as root (mmdebstrap installs
# its packages as apt does), so it belongs to root. Defines only functions and plain variables, so
# it may be sourced again, from any folder. Needs scripts/common.sh and scripts/arm64-build.sh.
# shellcheck shell=bash

PACKAGE_ROOT=${PELMORA_PACKAGE_ROOT:-$ARM64_BUILD/package-root}
# What the root holds besides the build-essential packages and the build dependencies: the
# cross-compilers, and reprotest with the tools of its variations.
PACKAGE_ROOT_PACKAGES=(crossbuild-essential-arm64 reprotest disorderfs faketime sudo locales)
# The user reprotest's other builds are made as, and the locale they are made in (reprotest's own
# choice, Estonian, which sorts letters unlike English).
PACKAGE_ROOT_USER=builder
PACKAGE_ROOT_LOCALE=et_EE.UTF-8

# The Build-Depends field of debian/control, on one line, as dpkg reads it.
package_build_depends() {
    # shellcheck disable=SC2016 # the script is perl's
    perl -MDpkg::Control::Info -e \
        '$_ = Dpkg::Control::Info->new(shift)->get_source->{"Build-Depends"}; s/\s+/ /g; s/[ ,]+$//; print' \
        "$PELMORA_TOP/debian/control"
}

# Makes the root where it is not made yet, once for every clone that shares it.
make_package_root() {
    local suite host
    suite=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
    [ -n "$suite" ] || fail "package root: /etc/os-release names no Debian release"
    host=$(dpkg --print-architecture)
    local recipe="root $suite $host+arm64 at $PACKAGE_ROOT: ${PACKAGE_ROOT_PACKAGES[*]};"
    recipe+=" build dependencies for arm64: $(package_build_depends);"
    recipe+=" user $PACKAGE_ROOT_USER, locale $PACKAGE_ROOT_LOCALE, sudo without -h, no documentation"
    local stamp=$PACKAGE_ROOT/.pelmora-recipe
    [ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ] && return 0
    mkdir -p "$(dirname "$PACKAGE_ROOT")"
    (
        flock -w 1800 9 || { echo "no turn to make the package root in time" >&2; exit 1; }
        [ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ] && exit 0
        echo "making the root the arm64 package is built in: $PACKAGE_ROOT" >&2
        local log=$PACKAGE_ROOT.log work=$PACKAGE_ROOT.work
        as_root rm -rf "$PACKAGE_ROOT" "$work"
        rm -f "$log"
        mkdir -p "$work/debian"
        cp "$PELMORA_TOP/debian/control" "$work/debian/"
        arm64_step "$log" package_root_strap "$suite" "$host" "$work" || exit 1
        rm -rf "$work"
        echo "$recipe" | as_root tee "$stamp" >/dev/null
    ) 9>"$PACKAGE_ROOT.lock"
}

# package_root_strap SUITE HOST WORK: mmdebstrap's buildd variant (the essential and the
# build-essential packages) without their documentation, then, in its customize hook, the build
# dependencies of the package in WORK for arm64, the user and the locale, and a sudo that reprotest
# can call.
package_root_strap() {
    local suite=$1 host=$2 work=$3
    local options=(--variant=buildd "--architectures=$host,arm64"
                   "--include=$(IFS=, && echo "${PACKAGE_ROOT_PACKAGES[*]}")")
    # No builder reads the packages' documentation, manual pages or translations.
    local folder
    for folder in doc man info locale; do
        options+=("--dpkgopt=path-exclude=/usr/share/$folder/*")
    done
    # mmdebstrap reads no apt configuration of the machine's: where the machine has the dates of
    # its archive's Release files go unchecked, as for an archive's old copy, so do they here.
    ! apt-config dump 2>/dev/null | grep -x 'Acquire::Check-Valid-Until "false";' >/dev/null ||
        options+=('--aptopt=Acquire::Check-Valid-Until "false"')
    mkdir -p "$work/hooks"
    package_root_hook "$work" >"$work/hooks/customize"
    chmod 755 "$work/hooks/customize"
    as_root mmdebstrap --quiet "${options[@]}" --hook-directory="$work/hooks" "$suite" \
        "$PACKAGE_ROOT" "$(arm64_sources "$work/sources")"
}

# package_root_hook WORK: the script mmdebstrap runs on the root it made (its $1).
package_root_hook() {
    local work=$1
    cat <<HOOK
#!/bin/sh
set -e
root=\$1
mkdir -p "\$root/srv/pelmora" "\$root/build"
cp -r $(printf %q "$work/debian") "\$root/srv/pelmora/"
chroot "\$root" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q \\
    --host-architecture arm64 -P cross,nocheck /srv/pelmora
rm -rf "\$root/srv/pelmora"
chroot "\$root" useradd --create-home $PACKAGE_ROOT_USER
chroot "\$root" localedef -i ${PACKAGE_ROOT_LOCALE%%.*} -c -f UTF-8 $PACKAGE_ROOT_LOCALE
ln -sfn ../proc/self/mounts "\$root/etc/mtab"
# reprotest 0.7.23 calls sudo -h localhost for every command, which sudo refuses since its fix
# for CVE-2025-32462 (-h only lists privileges): where this sudo refuses it, a sudo in front of it
# drops the option, which named this host anyway.
if ! chroot "\$root" sudo -h localhost true 2>/dev/null; then
    cat >"\$root/usr/local/bin/sudo" <<'SUDO'
#!/bin/sh
[ "\$1" = -h ] && [ "\$2" = localhost ] && shift 2
exec /usr/bin/sudo "\$@"
SUDO
    chmod 755 "\$root/usr/local/bin/sudo"
fi
HOOK
}

# in_package_root [--as-root] FOLDER COMMAND...: runs COMMAND in the root, in FOLDER, which is
# /build there, as the caller's user (as root with --as-root), with only PATH, HOME (/build) and
# LANG set; with the machine's /dev, /proc and /sys, and its name, which sudo looks up. The mounts
# are the command's alone, and go when it ends, so that builds in several folders may share the
# root at once. Run in such a root itself (scripts/test-release), its / is no mount point.
in_package_root() {
    local user
    user="$(id -u):$(id -g)"
    if [ "$1" = --as-root ]; then
        user=0:0
        shift
    fi
    local folder
    folder=$(cd "$1" && pwd)
    shift
    as_root cp -L /etc/hosts "$PACKAGE_ROOT/etc/hosts"
    # shellcheck disable=SC2016 # the script is sh's, with its own arguments
    as_root unshare --mount --propagation unchanged -- sh -c '
        root=$1 folder=$2 user=$3
        shift 3
        ! mountpoint -q / || mount --make-rprivate / || exit 1
        mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" &&
            mount --rbind /sys "$root/sys" && mount --bind "$folder" "$root/build" || exit 1
        exec chroot --userspec="$user" "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
            HOME=/build LANG=C.UTF-8 sh -c "cd /build && exec \"\$@\"" in-root "$@"' \
        package-root "$PACKAGE_ROOT" "$folder" "$user" "$@"
}
