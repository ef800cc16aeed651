#!/usr/bin/env bash
# Builds vballs and runs every test: with g++, with clang++, and with clang++
# under AddressSanitizer and UndefinedBehaviorSanitizer (which also runs the
# fuzz target for a short while). Fails when any test fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" --tests

jobs=$(nproc)
fuzz_seconds=${VBALLS_FUZZ_SECONDS:-60}

run_suite() {
  local dir=$1
  shift
  cmake -S "$top" -B "$top/$dir" -G Ninja "$@"
  cmake --build "$top/$dir" -j "$jobs"
  ctest --test-dir "$top/$dir" --output-on-failure -j "$jobs" --timeout 600
}

run_suite build-gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DVBALLS_SANITIZE=ON -DVBALLS_FUZZ=ON -DVBALLS_BENCH=OFF
if [[ -x "$top/tests/fuzz/run.sh" ]]; then
  "$top/tests/fuzz/run.sh" "$top/build-sanitize" "$fuzz_seconds"
fi
echo "All test suites passed."
