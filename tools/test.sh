#!/usr/bin/env bash
# Builds vballs and runs every test: with g++ and with clang++ in every build
# type, with clang++ under AddressSanitizer and UndefinedBehaviorSanitizer
# (which also runs the fuzz target for a short while), and the suites that
# run threads under ThreadSanitizer. Warnings are errors here. Fails when any
# test fails.
#
# VBALLS_JOBS sets the parallel jobs (default: every core); VBALLS_FUZZ_SECONDS
# the fuzz target's time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" --tests

jobs=${VBALLS_JOBS:-$(nproc)}
fuzz_seconds=${VBALLS_FUZZ_SECONDS:-60}

run_suite() {
  local dir=$1
  shift
  cmake -S "$top" -B "$top/$dir" -G Ninja -DVBALLS_WERROR=ON "$@"
  cmake --build "$top/$dir" -j "$jobs"
  ctest --test-dir "$top/$dir" --output-on-failure -j "$jobs" --timeout 600
}

declare -A compilers=([gcc]=g++ [clang]=clang++)
for name in gcc clang; do
  for type in Debug Release RelWithDebInfo MinSizeRel; do
    run_suite "build-$name-${type,,}" -DCMAKE_CXX_COMPILER="${compilers[$name]}" \
      -DCMAKE_BUILD_TYPE="$type"
  done
done
run_suite build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DVBALLS_SANITIZE=ON -DVBALLS_FUZZ=ON -DVBALLS_BENCH=OFF
if [[ -x "$top/tests/fuzz/run.sh" ]]; then
  "$top/tests/fuzz/run.sh" "$top/build-sanitize" "$fuzz_seconds"
fi
# The suites that run threads are the POSIX platform's, the audio tests and
# the end-to-end runs (whose programs report races on standard error and end
# with exit code 66); the rest come along, as they cost little.
run_suite build-thread-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVBALLS_SANITIZE_THREAD=ON -DVBALLS_BENCH=OFF
echo "All test suites passed."
