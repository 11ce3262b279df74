# Clean roots of other Debian releases, made with mmdebstrap from this machine's own Debian
# archive, and commands run in them: shared by scripts/test-release (the whole of scripts/test in
# such a root) and the package tests (the package installed with apt into such roots). Defines
# only functions and plain variables, so it may be sourced again, from any folder. Needs
# scripts/common.sh's as_root and fail.
# shellcheck shell=bash

# The machine's Debian sources, one "URI SUITE COMPONENTS..." a line, deb lines only: those of
# sources.list.d/debian.sources, or else of sources.list and the .list files of sources.list.d.
# Its apt configuration is only read.
machine_debian_sources() {
    local file
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && enabled != "no")
                    for (u = 1; u <= nuris; ++u)
                        for (s = 1; s <= nsuites; ++s) print uris[u], suites[s], components
                types = ""; enabled = ""; components = ""; nuris = 0; nsuites = 0
            }
            /^[[:space:]]*#/ { next }
            /^[[:space:]]*$/ { flush(); next }
            {
                field = tolower($1); sub(/:$/, "", field)
                value = $0; sub(/^[^:]*:[[:space:]]*/, "", value)
                if (field == "types") types = value
                else if (field == "enabled") enabled = tolower(value)
                else if (field == "components") components = value
                else if (field == "uris") nuris = split(value, uris, /[[:space:]]+/)
                else if (field == "suites") nsuites = split(value, suites, /[[:space:]]+/)
            }
            END { flush() }' /etc/apt/sources.list.d/debian.sources
    else
        for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ ! -f "$file" ] || cat "$file"
        done | sed -nE 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?//p'
    fi
}

# debian_release_file URI SUITE FILE: the archive's Release file of SUITE into FILE; fails where
# the archive has no such suite.
debian_release_file() {
    /usr/lib/apt/apt-helper download-file "$1/dists/$2/Release" "$3" >/dev/null 2>&1
}

# debian_root_sources RELEASE WORK: the sources of RELEASE (a codename, or a name such as stable
# or testing, as the archive knows it) from this machine's archive, as this machine takes its own:
# each of its suites (bookworm, bookworm-updates, bookworm-security) for the same of RELEASE
# (trixie, trixie-updates, trixie-security), those the archive has. Writes WORK/sources.list and
# WORK/release (its codename), and WORK/aptopt: -o options for apt, which turn the check of the
# Release files' dates off where the archive's copy of one is past its Valid-Until (said on
# standard error), and nothing otherwise.
debian_root_sources() {
    local release=$1 work=$2
    local own uri suite components codename
    own=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
    [ -n "$own" ] || fail "/etc/os-release names no Debian release"
    : >"$work/sources.list"
    : >"$work/aptopt"
    codename=
    while read -r uri suite components; do
        [ "$suite" = "$own" ] || [ "${suite#"$own"-}" != "$suite" ] || continue
        if [ -z "$codename" ]; then
            debian_release_file "$uri" "$release" "$work/Release" ||
                fail "the archive $uri has no release $release"
            codename=$(sed -n 's/^Codename: //p' "$work/Release")
            [ -n "$codename" ] || fail "the archive's release $release has no codename"
        fi
        suite=$codename${suite#"$own"}
        debian_release_file "$uri" "$suite" "$work/Release" || continue
        echo "deb $uri $suite $components" >>"$work/sources.list"
        local until
        until=$(sed -n 's/^Valid-Until: //p' "$work/Release")
        if [ -n "$until" ] && [ "$(date -d "$until" +%s)" -lt "$(date +%s)" ] &&
            [ ! -s "$work/aptopt" ]; then
            echo "the archive's $suite was valid until $until: its dates go unchecked in this root" >&2
            echo 'Acquire::Check-Valid-Until "false";' >"$work/aptopt"
        fi
    done < <(machine_debian_sources)
    [ -s "$work/sources.list" ] || fail "this machine's sources name no Debian archive of $own"
    echo "$codename" >"$work/release"
}

# make_debian_root RELEASE ROOT [PACKAGE...]: a clean root of RELEASE in ROOT, as a minimal
# installation has it (mmdebstrap's minbase: the essential and required packages and apt), with
# the packages named besides; its apt set up as the archive was reached, its sources in
# debian.sources as Debian's own installations keep them. Whatever was in ROOT goes.
make_debian_root() {
    local release=$1 root=$2
    shift 2
    local work
    work=$(mktemp -d)
    debian_root_sources "$release" "$work"
    local options=(--variant=minbase --format=directory)
    [ ! -s "$work/aptopt" ] || options+=("--aptopt=$(cat "$work/aptopt")")
    [ $# -eq 0 ] || options+=("--include=$(IFS=, && echo "$*")")
    as_root rm -rf "$root"
    mkdir -p "$(dirname "$root")"
    echo "making a clean root of Debian $(cat "$work/release") in $root" >&2
    as_root mmdebstrap --quiet "${options[@]}" "$(cat "$work/release")" "$root" \
        "$work/sources.list" || { rm -rf "$work"; return 1; }
    awk '{ components = $3; for (i = 4; i <= NF; ++i) components = components " " $i
           if (!($1 in suites)) order[++n] = $1
           suites[$1] = ($1 in suites ? suites[$1] " " : "") $2; parts[$1] = components }
         END {
             for (i = 1; i <= n; ++i) {
                 uri = order[i]
                 printf "%sTypes: deb\nURIs: %s\nSuites: %s\nComponents: %s\n", (i > 1 ? "\n" : ""), \
                     uri, suites[uri], parts[uri]
                 print "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
             }
         }' <(cut -d' ' -f2- "$work/sources.list") |
        as_root tee "$root/etc/apt/sources.list.d/debian.sources" >/dev/null
    as_root rm -f "$root/etc/apt/sources.list.d/0000sources.list"
    rm -rf "$work"
}

# in_debian_root ROOT COMMAND...: runs COMMAND in ROOT as root, with the machine's /dev, /proc and
# /sys, its name servers and its own name (which sudo looks up), and its /tmp: X servers in the root and out of it choose their display
# numbers under the same lock, from the same files, as they listen on the same abstract sockets
# too (tests/support/xserver.sh). The mounts are the command's alone, and go when it ends; COMMAND
# keeps the process of the call, as a program started through it has the pid it was started with.
# Run in such a root itself (as the package tests do in scripts/test-release's root), its / is no
# mount point, and its mounts are private already.
in_debian_root() {
    local root=$1
    shift
    as_root cp -L /etc/resolv.conf /etc/hosts "$root/etc/"
    # shellcheck disable=SC2016 # the script is sh's, with its own arguments
    as_root unshare --mount --propagation unchanged -- sh -c '
        root=$1
        shift
        ! mountpoint -q / || mount --make-rprivate / || exit 1
        mount --rbind /dev "$root/dev" && mount -t proc proc "$root/proc" &&
            mount --rbind /sys "$root/sys" && mount --bind /tmp "$root/tmp" || exit 1
        exec chroot "$root" "$@"' debian-root "$root" "$@"
}
