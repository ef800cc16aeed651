#!/usr/bin/env bash
# Builds vballs and runs every test: the builds of CMakePresets.json, g++
# and clang++ in every build type, clang++ under AddressSanitizer and
# UndefinedBehaviorSanitizer (which also runs the fuzz targets for a short
# while), and under ThreadSanitizer. Warnings are errors here.
#
# Each preset's workflow (`cmake --workflow --preset NAME`) is one lane as
# this script runs it; the script runs the same presets step by step so that
# it can overlap them: each build after the first is made at the lowest
# priority while the tests of the one before run. The tests of the real
# sound servers (labelled audio) run alone, with that build held. The lanes
# that test a program that is the same whatever the host build (VBALLS.COM
# in DOSBox and on FreeDOS, the page in a browser) run once, in the first.
#
# A failing lane does not stop the run: every lane runs, the end lists each
# with its verdict and its failed tests, and the run fails if any did.
#
# VBALLS_JOBS sets the parallel build jobs (default: every core),
# VBALLS_TEST_JOBS the tests run at once (default: twice that, as most tests
# wait on terminals, processes and sound servers rather than compute), and
# VBALLS_FUZZ_SECONDS the fuzz targets' time, and VBALLS_PRESETS the presets
# to run (default: all, in the order below).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 1
"$top/tools/install-deps.sh" --tests || exit 1

jobs=${VBALLS_JOBS:-$(nproc)}
test_jobs=${VBALLS_TEST_JOBS:-$((jobs * 2))}
fuzz_seconds=${VBALLS_FUZZ_SECONDS:-60}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

# The presets in the order they run; the first also makes VBALLS.COM, the
# page and the core's DOS check, and runs their lanes.
# VBALLS_PRESETS runs some of them instead, in its order.
presets=(gcc-debug gcc-release gcc-relwithdebinfo gcc-minsizerel-make
  clang-debug clang-release clang-relwithdebinfo clang-minsizerel sanitize thread-sanitize)
[[ -z ${VBALLS_PRESETS:-} ]] || read -ra presets <<<"$VBALLS_PRESETS"

lanes=()       # one line a lane: what, its time, its verdict
failures=()    # one line a failed test or build, under its lane's name
passed=0
failed=0
skipped=0
bad_lanes=0
started=$SECONDS

# The build under way in the background, if any, stopped with the run. It
# runs in a session of its own (setsid); ninja starts each job in a process
# group of its own, which a signal to the build's group would miss, so the
# signals go to every process of the session. signal_build SIGNAL.
build_pid=
signal_build() {
  [[ -n $build_pid ]] || return 0
  local pids
  pids=$(ps -o pid= -s "$build_pid" 2>/dev/null) || true
  [[ -z $pids ]] || kill "-$1" $pids 2>/dev/null || true
}
stop_build() {
  signal_build CONT
  signal_build TERM
}
trap 'stop_build; exit 130' INT TERM HUP

# lane NAME KIND SECONDS VERDICT
lane() {
  lanes+=("$(printf '%-22s %-10s %5d s  %s' "$1" "$2" "$3" "$4")")
}

# count_tests JUNIT LANE: adds up what a ctest run's JUnit file counts (its
# testsuite's attributes come first, one a line), lists its failed tests
# under LANE and sets verdict.
verdict=
count_tests() {
  local junit=$1 name=$2 tests fails skips
  if [[ ! -s $junit ]]; then
    verdict="no report"
    return
  fi
  tests=$(grep -m1 -o '[[:space:]]tests="[0-9]*"' "$junit" | tr -dc 0-9) || true
  fails=$(grep -m1 -o '[[:space:]]failures="[0-9]*"' "$junit" | tr -dc 0-9) || true
  skips=$(grep -m1 -o '[[:space:]]skipped="[0-9]*"' "$junit" | tr -dc 0-9) || true
  passed=$((passed + ${tests:-0} - ${fails:-0} - ${skips:-0}))
  failed=$((failed + ${fails:-0}))
  skipped=$((skipped + ${skips:-0}))
  local test
  while IFS= read -r test; do
    failures+=("  $name: $test")
  done < <(grep -o '<testcase name="[^"]*"[^>]*status="fail"' "$junit" | sed 's/^<testcase name="\([^"]*\)".*/\1/; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/\&/g')
  verdict="$((${tests:-0} - ${fails:-0} - ${skips:-0})) passed, ${fails:-0} failed, ${skips:-0} skipped"
}

# run_tests PRESET KIND: one test preset of a build, timed as a lane.
run_tests() {
  local preset=$1 kind=$2 t0=$SECONDS status=0 junit
  local test_preset=$preset
  [[ $kind == host ]] || test_preset+=-$kind
  junit="$top/build-$preset/ctest-$kind.xml"
  rm -f "$junit"
  ctest --preset "$test_preset" -j "$test_jobs" || status=$?
  local listed=${#failures[@]}
  count_tests "$junit" "$preset $kind"
  if ((status != 0)); then
    bad_lanes=$((bad_lanes + 1))
    ((${#failures[@]} > listed)) || failures+=("  $preset $kind: ctest exited $status ($verdict)")
    verdict="FAILED ($verdict)"
  fi
  lane "$preset" "$kind" $((SECONDS - t0)) "$verdict"
}

# start_build N NICENESS: configures and builds the Nth preset in a process
# group of its own, its output in build-NAME.log beside the builds and its
# time in build-NAME.seconds.
start_build() {
  local preset=${presets[$1]}
  rm -f "$top/build-$preset.seconds"
  setsid nice -n "$2" bash -c 'set -e; t0=$SECONDS
    cmake --preset "$1"
    cmake --build --preset "$1"
    echo $((SECONDS - t0)) >"build-$1.seconds"' _ "$preset" >"$top/build-$preset.log" 2>&1 &
  build_pid=$!
}
# finish_build PRESET: waits for the build under way; fails if it failed.
finish_build() {
  local preset=$1 status=0
  wait "$build_pid" || status=$?
  build_pid=
  if ((status != 0)); then
    tail -n 150 "$top/build-$preset.log"
    echo "The build $preset failed; its whole output is in $top/build-$preset.log."
    bad_lanes=$((bad_lanes + 1))
    failures+=("  $preset build: failed (build-$preset.log)")
    lane "$preset" build 0 "FAILED"
    return 1
  fi
  lane "$preset" build "$(cat "$top/build-$preset.seconds")" ok
}
# Held once every process of the build has stopped: one that a job starts
# between the listing and the signal is caught on the next pass.
hold_build() {
  [[ -n $build_pid ]] || return 0
  local pass running
  for pass in 1 2 3 4 5; do
    running=$(ps -o pid=,stat= -s "$build_pid" 2>/dev/null | awk '$2 !~ /^[TZ]/ { print $1 }') || true
    [[ -n $running ]] || return 0
    kill -STOP $running 2>/dev/null || true
  done
}
resume_build() {
  signal_build CONT
}

start_build 0 0
for i in "${!presets[@]}"; do
  preset=${presets[$i]}
  built=1
  finish_build "$preset" || built=0
  ((i + 1 < ${#presets[@]})) && start_build $((i + 1)) 19
  ((built)) || continue
  run_tests "$preset" host
  hold_build
  run_tests "$preset" audio
  resume_build
  [[ $preset != gcc-debug ]] || run_tests "$preset" artefacts
  if [[ $preset == sanitize && -x "$top/tests/fuzz/run.sh" ]]; then
    t0=$SECONDS
    if "$top/tests/fuzz/run.sh" "$top/build-sanitize" "$fuzz_seconds"; then
      lane "$preset" fuzz $((SECONDS - t0)) ok
    else
      bad_lanes=$((bad_lanes + 1))
      failures+=("  $preset fuzz: a target failed (build-sanitize/fuzz-artifacts)")
      lane "$preset" fuzz $((SECONDS - t0)) FAILED
    fi
  fi
done

# What each failed test said of its failure (gtest's failure lines and the
# lines after them, a few per test), so that the run's last screenful,
# which may be all a CI log keeps, tells what went wrong as well as where.
excerpts() {
  awk -v lane="$1" '
    function unescape(s) {
      gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
      gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s); return s
    }
    /<testcase name=/ {
      failing = /status="fail"/; left = 0; told = 0
      if (failing) {
        name = $0; sub(/^.*<testcase name="/, "", name); sub(/".*$/, "", name)
        print "--- " lane ": " unescape(name)
      }
      next
    }
    !failing { next }
    /<\/system-out>/ { left = 0; next }
    /Failure$|never came|cannot come|timed out|Timeout|Exception/ { left = 12 }
    left > 0 && told < 36 { print "    " unescape($0); left--; told++ }
  ' "$2"
}
for preset in "${presets[@]}"; do
  for kind in host audio artefacts; do
    junit="$top/build-$preset/ctest-$kind.xml"
    [[ -s $junit ]] && grep -q 'status="fail"' "$junit" && excerpts "$preset $kind" "$junit"
  done
done

echo
echo "Lanes, $jobs build jobs, $test_jobs test jobs:"
for l in "${lanes[@]}"; do
  echo "  $l"
done
echo "  whole run: $((SECONDS - started)) s"
if ((bad_lanes == 0)); then
  echo "All test suites passed."
else
  echo "$bad_lanes lanes failed:"
  printf '%s\n' "${failures[@]}"
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
((bad_lanes == 0))
