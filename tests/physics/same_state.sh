#!/usr/bin/env bash
# The same fixed-seed scenes, stepped by this machine's build and by a build for another system run
# here (the Windows build under Wine, the arm64 build under qemu), end in the same state: every
# position, orientation and velocity of every box after 1,000 frames agrees to within TOLERANCE,
# relative to the number's size where that is above 1. How close the two come, and why they are
# not always the same to the last bit, the tests that run this say.
#
#   same_state.sh TOLERANCE LINUX_PROGRAM OTHER_COMMAND...
set -uo pipefail
export LC_ALL=C

readonly TOLERANCE=${1:?tolerance}
readonly LINUX=${2:?path of the Linux scene_state}
shift 2
[ $# -gt 0 ] || { echo "no command for the other build" >&2; exit 2; }
readonly FRAMES=1000

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

status=0
for seed in 1 2 3; do
    "$LINUX" "$seed" "$FRAMES" >"$WORK/linux" || { echo "FAIL: the Linux run of seed $seed" >&2; exit 1; }
    # Windows writes \r\n line ends.
    "$@" "$seed" "$FRAMES" | tr -d '\r' >"$WORK/other" ||
        { echo "FAIL: the other build's run of seed $seed" >&2; exit 1; }
    boxes=$(wc -l <"$WORK/linux")
    if [ "$boxes" -eq 0 ] || [ "$(wc -l <"$WORK/other")" -ne "$boxes" ]; then
        echo "FAIL: seed $seed: $boxes boxes on Linux, $(wc -l <"$WORK/other") in the other build" >&2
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
                    printf "seed %s, box %s, number %d: %s on Linux, %s in the other build\n", seed, $1, i - 1, expected[i], $i
                    bad = 1
                }
            }
        }
        END {
            printf "seed %s: %d boxes, largest difference %.3g\n", seed, FNR, worst
            exit bad
        }' "$WORK/linux" "$WORK/other"; then
        status=1
    fi
done
[ "$status" -eq 0 ] || echo "FAIL: the end states differ" >&2
exit "$status"
