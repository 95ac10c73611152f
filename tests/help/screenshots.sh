#!/usr/bin/env bash
# Makes the manual's pictures afresh from the built program (scripts/screenshots, into an
# empty folder) and checks that every picture the manual shows was made.
#
#   tests/help/screenshots.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
top=${1:?source folder}
build=${2:?build folder}
out=$(mktemp -d "${TMPDIR:-/tmp}/console-pictures.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$top/scripts/screenshots" "$out" --build "$build"
python3 "$top/tests/help/check_manual.py" "$top/data/help" --pictures "$out"
