#!/usr/bin/env bash
# Builds vballs and runs every test: with g++ and with clang++ in every build
# type, with clang++ under AddressSanitizer and UndefinedBehaviorSanitizer
# (which also runs the fuzz targets for a short while), and under
# ThreadSanitizer. Warnings are errors here. Fails when any test fails, and
# prints each lane's time at the end.
#
# The host code's tests run in every build. The lanes that test a program
# that is the same whatever the host build (VBALLS.COM in DOSBox and on
# FreeDOS, the page in a browser) run once, in the first build. One build
# uses CMake's Makefile generator, the rest Ninja.
#
# Each build after the first is made while the tests of the one before run.
#
# VBALLS_JOBS sets the parallel build jobs (default: every core),
# VBALLS_TEST_JOBS the tests run at once (default: twice that, as most tests
# wait on terminals, processes and sound servers rather than compute), and
# VBALLS_FUZZ_SECONDS the fuzz targets' time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install-deps.sh" --tests

jobs=${VBALLS_JOBS:-$(nproc)}
test_jobs=${VBALLS_TEST_JOBS:-$((jobs * 2))}
fuzz_seconds=${VBALLS_FUZZ_SECONDS:-60}
# The labels of the lanes that run once, and of those and the audio tests.
artefact_labels='^(dosbox|freedos|web)$'
unheld_labels='^(dosbox|freedos|web|audio)$'

lanes=()
passed=0
failed=0
skipped=0
started=$SECONDS

# The build under way in the background, if any, stopped with the run.
build_pid=
stop_build() {
  [[ -z $build_pid ]] || kill -CONT -- -"$build_pid" 2>/dev/null || true
  [[ -z $build_pid ]] || kill -- -"$build_pid" 2>/dev/null || true
}

report() {
  local status=$?
  stop_build
  echo
  echo "Lane times (s), $jobs build jobs, $test_jobs test jobs:"
  local lane
  for lane in "${lanes[@]}"; do
    echo "  $lane"
  done
  echo "  whole run: $((SECONDS - started))"
  [[ $status -eq 0 ]] && echo "All test suites passed."
  echo "tests: $passed passed, $failed failed, $skipped skipped"
}
trap report EXIT

# Adds up what a ctest run's JUnit file counts (its testsuite's attributes
# come first, one a line).
count_tests() {
  local tests fails skips
  tests=$(grep -m1 -o '[[:space:]]tests="[0-9]*"' "$1" | tr -dc 0-9) || true
  fails=$(grep -m1 -o '[[:space:]]failures="[0-9]*"' "$1" | tr -dc 0-9) || true
  skips=$(grep -m1 -o '[[:space:]]skipped="[0-9]*"' "$1" | tr -dc 0-9) || true
  passed=$((passed + ${tests:-0} - ${fails:-0} - ${skips:-0}))
  failed=$((failed + ${fails:-0}))
  skipped=$((skipped + ${skips:-0}))
}

# run_tests DIR NAME CTEST_ARGS...: the tests of one build that the
# arguments select, timed as the lane NAME.
run_tests() {
  local dir=$1 name=$2
  shift 2
  local t0=$SECONDS junit="$top/$dir/ctest-$name.xml"
  local status=0
  ctest --test-dir "$top/$dir" --output-on-failure -j "$test_jobs" --timeout 600 \
    --output-junit "$junit" "$@" || status=$?
  count_tests "$junit"
  lanes+=("$(printf '%-24s tests %5d' "$name" $((SECONDS - t0)))")
  return $status
}

# The script that configures and builds one build: DIR CMAKE_ARGS..., in the
# environment TOP and JOBS; it writes its time to DIR.seconds beside it.
build_script='set -e
t0=$SECONDS
cmake -S "$TOP" -B "$TOP/$1" -DVBALLS_WERROR=ON -DVBALLS_TESTS=ON -DVBALLS_BENCH=ON "${@:2}"
cmake --build "$TOP/$1" -j "$JOBS"
echo $((SECONDS - t0)) >"$TOP/$1.seconds"'

# The builds, one an entry: the directory, then the CMake arguments, split
# by "|". The benchmarks build in the two Release builds, one for each
# compiler (nothing runs them here); VBALLS.COM and the freestanding check of
# the core are the same in every build, and the first build makes them.
declare -A compilers=([gcc]=g++ [clang]=clang++)
once="-DVBALLS_DOS=OFF|-DVBALLS_DOS_CHECK=OFF|-DVBALLS_WASM=OFF"
builds=()
for name in gcc clang; do
  for type in Debug Release RelWithDebInfo MinSizeRel; do
    spec="build-$name-${type,,}"
    generator=Ninja
    if [[ $name == gcc && $type == MinSizeRel ]]; then
      generator="Unix Makefiles"
      spec+=-make
    fi
    spec+="|-G|$generator|-DCMAKE_CXX_COMPILER=${compilers[$name]}|-DCMAKE_BUILD_TYPE=$type"
    [[ $type == Release ]] || spec+="|-DVBALLS_BENCH=OFF"
    [[ ${#builds[@]} -eq 0 ]] || spec+="|$once"
    builds+=("$spec")
  done
done
builds+=("build-sanitize|-G|Ninja|-DCMAKE_CXX_COMPILER=clang++|-DCMAKE_BUILD_TYPE=Debug|-DVBALLS_SANITIZE=ON|-DVBALLS_FUZZ=ON|-DVBALLS_BENCH=OFF|$once")
builds+=("build-thread-sanitize|-G|Ninja|-DCMAKE_CXX_COMPILER=clang++|-DCMAKE_BUILD_TYPE=RelWithDebInfo|-DVBALLS_SANITIZE_THREAD=ON|-DVBALLS_BENCH=OFF|$once")

# Each build after the first is made while the tests of the one before run,
# at the lowest priority: most tests wait rather than compute, and the build
# takes only the time they leave. The tests that keep time with a real audio
# thread (labelled audio) run with the build held. start_build N NICENESS
# starts the Nth in a process group of its own, its output in DIR.log beside
# the builds.
start_build() {
  local parts
  IFS='|' read -ra parts <<<"${builds[$1]}"
  TOP=$top JOBS=$jobs setsid nice -n "$2" bash -c "$build_script" _ "${parts[@]}" \
    >"$top/${parts[0]}.log" 2>&1 &
  build_pid=$!
}
finish_build() {
  local dir=$1 status=0
  wait "$build_pid" || status=$?
  build_pid=
  if ((status != 0)); then
    tail -n 150 "$top/$dir.log"
    echo "The build $dir failed; its whole output is in $top/$dir.log."
    return 1
  fi
  lanes+=("$(printf '%-24s build %5d' "$dir" "$(cat "$top/$dir.seconds")")")
}
hold_build() {
  [[ -z $build_pid ]] || kill -STOP -- -"$build_pid" 2>/dev/null || true
}
resume_build() {
  [[ -z $build_pid ]] || kill -CONT -- -"$build_pid" 2>/dev/null || true
}

start_build 0 0
for i in "${!builds[@]}"; do
  dir=${builds[$i]%%|*}
  finish_build "$dir"
  ((i + 1 < ${#builds[@]})) && start_build $((i + 1)) 19
  run_tests "$dir" "$dir" -LE "$unheld_labels"
  hold_build
  run_tests "$dir" "$dir audio" -L '^audio$'
  resume_build
  if ((i == 0)); then
    run_tests "$dir" "VBALLS.COM and the page" -L "$artefact_labels"
  fi
  if [[ $dir == build-sanitize && -x "$top/tests/fuzz/run.sh" ]]; then
    t0=$SECONDS
    "$top/tests/fuzz/run.sh" "$top/build-sanitize" "$fuzz_seconds"
    lanes+=("$(printf '%-24s fuzz  %5d' "$dir" $((SECONDS - t0)))")
  fi
done
