# Shared by the scripts: Debian packages on demand, and a private X server for tests.
# shellcheck shell=bash disable=SC2034 # the lists are for the scripts that source this

# Packages every build needs: CMake and the compiler; ODE in double precision (the build fails if
# dReal is not 64-bit); OpenGL 1.1, GLX and GLU; Xlib for the window, its events and its window
# manager; Mesa's drivers, llvmpipe among them, which draws in the headless tests.
BUILD_PACKAGES=(cmake g++ make pkg-config libode-dev libgl-dev libglu1-mesa-dev libx11-dev
                libgl1-mesa-dri)
# Packages that make and check the release files (scripts/package), besides a build's: the Debian
# packages' tools (dpkg-buildpackage, which asks for build-essential besides the package's own
# build dependencies, and debhelper, which strips, compresses and finds the dependencies), the
# Windows archive, and lintian, desktop-file-validate, man and Debian's own parser of copyright
# files (python3-debian) to check them.
PACKAGE_PACKAGES=(dpkg-dev build-essential debhelper binutils file lintian desktop-file-utils
                  man-db groff-base zip unzip python3-debian)
# The window managers the end-to-end tests run the program under, and what they need.
# shellcheck source=tests/support/managers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/managers.sh"
read -r -a MANAGER_PACKAGE_LIST <<<"${MANAGER_PACKAGES[*]}"
# Packages the tests need besides: GoogleTest, a headless X server and the tools that look at and
# drive the window, valgrind for the leak checks; they check the release files too:
# hardening-check (devscripts), wrestool (icoutils) and xmllint look into them, and shellcheck
# the scripts.
TEST_PACKAGES=(googletest libgtest-dev xvfb xauth x11-utils xdotool valgrind libxtst-dev
               devscripts icoutils libxml2-utils shellcheck "${PACKAGE_PACKAGES[@]}"
               "${MANAGER_PACKAGE_LIST[@]}" "${MANAGER_SUPPORT_PACKAGES[@]}")
# Packages the Windows build needs (scripts/build-windows): the mingw-w64 cross-compiler with
# POSIX threads, xz and patch for ODE's source package and Debian's patches, GoogleTest's sources.
WINDOWS_BUILD_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix xz-utils patch googletest)
# Packages that run the Windows suite besides the tests' own: Wine, and Mesa's OpenGL under it,
# which Wine's packages only recommend.
WINDOWS_TEST_PACKAGES=(wine wine64 libgl1 libgl1-mesa-dri)
# Packages the arm64 Linux build needs (scripts/build-arm64): the cross-compiler, mmdebstrap for
# the root file system of Debian's arm64 packages it builds against, and qemu-user, statically
# linked, which runs its programs here: qemu-user-static, or qemu-user where a release has made
# that static and qemu-user-static a name it only provides.
ARM64_BUILD_PACKAGES=(cmake make pkg-config g++-aarch64-linux-gnu mmdebstrap
                      "qemu-user-static|qemu-user")

# CI builds treat compiler warnings as errors.
WERROR=OFF
if [ "${CI:-}" = true ]; then WERROR=ON; fi

fail() {
    echo "$*" >&2
    exit 1
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Whether the archive, as apt's lists have it, offers a version of the package itself (not only
# of packages that provide its name).
offered() {
    local candidate
    candidate=$(LC_ALL=C apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# Installs whichever of the named packages are missing, updating the lists first. A name A|B
# stands for whichever of the packages is installed, or else the first that the archive offers:
# names that differ between releases. Installs from scripts running side by side take turns
# under one lock, open for reading only as tests/support/xserver.sh's: any user may take it.
ensure_packages() {
    local missing=() choices=()
    local package choice
    for package in "$@"; do
        if [ "${package#*|}" != "$package" ]; then
            local installed_one=
            for choice in ${package//|/ }; do
                ! installed "$choice" || installed_one=yes
            done
            [ -n "$installed_one" ] || choices+=("$package")
        else
            installed "$package" || missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && [ ${#choices[@]} -eq 0 ] && return 0
    local lock=${TMPDIR:-/tmp}/pelmora-apt.lock
    [ -e "$lock" ] || (umask 0 && : >>"$lock") 2>/dev/null
    (
        flock -w 1800 9 || { echo "no turn to install packages in time" >&2; exit 1; }
        as_root apt-get -o DPkg::Lock::Timeout=600 update -q
        for package in "${choices[@]}"; do
            for choice in ${package//|/ } ""; do
                [ -z "$choice" ] || ! offered "$choice" || break
            done
            [ -n "$choice" ] || { echo "the archive offers none of $package" >&2; exit 1; }
            missing+=("$choice")
        done
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install \
            -y -q --no-install-recommends "${missing[@]}"
    ) 9<"$lock"
}

# A private Xvfb for a whole script, chosen and started like the tests' own servers
# (tests/support/xserver.sh); exports DISPLAY. stop_xvfb ends it.
start_xvfb() {
    WORK=$(mktemp -d)
    START_SECONDS=60
    # shellcheck source=tests/support/xserver.sh
    source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xserver.sh"
    start_server
}

stop_xvfb() {
    local status=0
    stop_server || status=1
    rm -rf "$WORK"
    return "$status"
}
