#!/usr/bin/env bash
# Runs the end-to-end tests with the real vballs under valgrind's memcheck:
# a build of its own (g++, RelWithDebInfo, no sanitizers) in build-valgrind,
# the tests labelled e2e with VBALLS_E2E_VALGRIND set (see
# tests/e2e/pty_session.h), then a summary of memcheck's reports. Fails when
# a test fails or a report names an error. Not part of tools/test.sh: under
# memcheck each run takes many times as long.
#
# VBALLS_JOBS sets the parallel jobs (default: every core);
# VBALLS_E2E_PATIENCE_MS how long a test waits for the program (default
# 120000 here); more arguments go to ctest (-R NAME, say).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" --tests
if ! command -v valgrind >/dev/null; then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends valgrind
fi

jobs=${VBALLS_JOBS:-$(nproc)}
build=$top/build-valgrind
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVBALLS_TESTS=ON -DVBALLS_BENCH=OFF
cmake --build "$build" -j "$jobs"

logs=$build/valgrind-logs
rm -rf "$logs"
mkdir -p "$logs"
# Some tests run vballs as nobody.
chmod 1777 "$logs"
# Tests that cannot pass under memcheck, whatever vballs does:
# - an interpreter that cannot be started: memcheck runs posix_spawn's
#   child as a fork, so an exec that fails is never reported and the
#   command counts as run (valgrind 3.19);
# - a stop by SIGTSTP: under memcheck it does not reach vballs's handler,
#   and the terminal is not given back for the stop.
not_under_memcheck='MissingInterpreterIsAnIllegalFunctionCall|OddInterpreter.*/(ADirectory|NotExecutable)'
not_under_memcheck+='|JobControl\.StopGivesTheTerminalBack'
status=0
VBALLS_E2E_VALGRIND=$logs VBALLS_E2E_PATIENCE_MS=${VBALLS_E2E_PATIENCE_MS:-120000} \
  ctest --test-dir "$build" -L e2e -E "$not_under_memcheck" -j "$jobs" --output-on-failure \
  --timeout 1800 "$@" || status=$?

# A run that memcheck saw to its end says "ERROR SUMMARY: N errors"; one
# ended by a signal (the tests send some) says nothing more.
runs=0
summed=0
with_errors=()
for log in "$logs"/vballs.*.log; do
  [[ -e $log ]] || continue
  runs=$((runs + 1))
  grep -q 'ERROR SUMMARY' "$log" || continue
  summed=$((summed + 1))
  grep -q 'ERROR SUMMARY: 0 errors' "$log" || with_errors+=("$log")
done
echo "memcheck: $runs runs of vballs ($summed to their end), reports in $logs"
if [[ ${#with_errors[@]} -gt 0 ]]; then
  echo "memcheck found errors in ${#with_errors[@]} runs:"
  for log in "${with_errors[@]}"; do
    echo "--- $log"
    cat "$log"
  done
  status=1
else
  echo "memcheck: no errors"
fi
exit "$status"
