#!/bin/sh
# Draws the README's pictures again from a real run: docs/title-screen.svg
# (the title screen and the ball-count prompt) and docs/key-gate.svg (the
# blinking line after a count of 42), as a terminal shows them. The program
# runs in the end-to-end harness's pseudo-terminal and the cells are read back
# through libvterm, so the pictures never drift from what vballs draws.
#
#   tools/make-pictures.sh            builds in ./build (or $VBALLS_BUILD_DIR)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VBALLS_BUILD_DIR:-$root/build}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DVBALLS_TESTS=ON
elif ! grep -q '^VBALLS_TESTS:BOOL=ON' "$build/CMakeCache.txt"; then
  # The pictures are drawn by the end-to-end harness, one of the tests.
  cmake -S "$root" -B "$build" -DVBALLS_TESTS=ON
fi
cmake --build "$build" --target vballs_pictures
"$build/tests/e2e/vballs_pictures" "$root/docs"
