#!/usr/bin/env bash
# The same fixed-seed scenes, stepped by this machine's build and by the Windows build, end in the
# same state: every position, orientation and velocity of every box after 1,000 frames agrees to
# within TOLERANCE, relative to the number's size where that is above 1. ODE is the same source
# in both, and its steps were bit-identical in trials; what may differ are the last bits of the C
# libraries' sines and cosines, which enter through the boxes' starting rotations.
#
#   same_state.sh LINUX_PROGRAM WINDOWS_COMMAND...
set -uo pipefail
export LC_ALL=C

readonly LINUX=${1:?path of the Linux scene_state}
shift
[ $# -gt 0 ] || { echo "no Windows command" >&2; exit 2; }
readonly FRAMES=1000 TOLERANCE=1e-9

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

status=0
for seed in 1 2 3; do
    "$LINUX" "$seed" "$FRAMES" >"$WORK/linux" || { echo "FAIL: the Linux run of seed $seed" >&2; exit 1; }
    # Windows writes \r\n line ends.
    "$@" "$seed" "$FRAMES" | tr -d '\r' >"$WORK/windows" ||
        { echo "FAIL: the Windows run of seed $seed" >&2; exit 1; }
    boxes=$(wc -l <"$WORK/linux")
    if [ "$boxes" -eq 0 ] || [ "$(wc -l <"$WORK/windows")" -ne "$boxes" ]; then
        echo "FAIL: seed $seed: $boxes boxes on Linux, $(wc -l <"$WORK/windows") on Windows" >&2
        status=1
        continue
    fi
    if ! awk -v tolerance="$TOLERANCE" -v seed="$seed" '
        function abs(x) { return x < 0 ? -x : x }
        NR == FNR { linux[FNR] = $0; next }
        {
            n = split(linux[FNR], expected, " ")
            if (n != NF || n != 14) { print "seed " seed ", line " FNR ": not 14 numbers"; bad = 1; next }
            for (i = 2; i <= NF; ++i) {
                scale = abs(expected[i]) > 1 ? abs(expected[i]) : 1
                difference = abs($i - expected[i]) / scale
                if (difference > worst) worst = difference
                if (difference > tolerance) {
                    printf "seed %s, box %s, number %d: %s on Linux, %s on Windows\n", seed, $1, i - 1, expected[i], $i
                    bad = 1
                }
            }
        }
        END {
            printf "seed %s: %d boxes, largest difference %.3g\n", seed, FNR, worst
            exit bad
        }' "$WORK/linux" "$WORK/windows"; then
        status=1
    fi
done
[ "$status" -eq 0 ] || echo "FAIL: the end states differ" >&2
exit "$status"
