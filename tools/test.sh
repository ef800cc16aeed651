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
