#!/usr/bin/env bash
# Every shell script of the repository under shellcheck: all of scripts/ and .ci/, and the *.sh
# of tests/ and bench/, each following what it sources (whose own warnings count where that file
# is checked itself). What a script does on purpose against a warning carries a disable directive
# with the reason beside it.
set -euo pipefail
cd "$(dirname "$0")/../.."

mapfile -t scripts < <({ find scripts .ci -type f; find tests bench -name '*.sh'; } | sort)
echo "shellcheck $(shellcheck --version | awk '/^version:/ { print $2 }'): ${scripts[*]}"
shellcheck --external-sources "${scripts[@]}"
