#!/usr/bin/env bash
# Builds vballs and plays the whole road on a fresh scratch copy of the demo
# game directory: title, ball count, settings rewrite, sound show, key gate,
# the demo game in DOSBox, and the restore.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh"

build="$top/build-play"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVBALLS_TESTS=OFF -DVBALLS_BENCH=OFF -DVBALLS_DOS_CHECK=OFF -DVBALLS_WEB=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vballs-demo.XXXXXX")
"$top/tools/make-demo-dir.sh" "$scratch" "$build"
cd "$scratch"
echo "Playing in $scratch"
# COMSPEC unset: the launcher runs its own interpreter, vballs-shell.
env -u COMSPEC "$build/vballs"
echo
if [[ -f RESULT.TXT ]]; then
  echo "What the demo game reported (RESULT.TXT):"
  tr -d '\r' <RESULT.TXT
fi
echo
echo "The game's files after the run, in $scratch:"
ls -l "$scratch"
