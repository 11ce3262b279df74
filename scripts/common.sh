# Shared by the scripts: Debian packages on demand, and a private X server for tests.
# shellcheck shell=bash

# Packages every build needs.
BUILD_PACKAGES=(cmake g++ make pkg-config libode-dev libgl-dev libglu1-mesa-dev libsdl2-dev
                libgl1-mesa-dri)
# Packages the tests need besides.
TEST_PACKAGES=(googletest libgtest-dev xvfb xauth x11-utils xdotool valgrind libx11-dev
               libxtst-dev)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whichever of the named packages are missing, updating the lists first.
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

# Starts a private Xvfb and exports DISPLAY; stop_xvfb ends it.
XVFB_PID=
start_xvfb() {
    local number
    for number in $(seq 90 140); do
        [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ] && continue
        Xvfb ":${number}" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        XVFB_PID=$!
        local tries
        for tries in $(seq 1 100); do
            if [ -e "/tmp/.X11-unix/X${number}" ]; then
                export DISPLAY=":${number}"
                return 0
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null
    done
    echo "could not start Xvfb" >&2
    return 1
}

stop_xvfb() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
        XVFB_PID=
    fi
}
