#!/bin/sh
# Runs the fuzz targets one after another, sharing SECONDS between them
# (30 when not given), each from its seeds and with its dictionary; fails
# when one of them finds a crash, a leak or a broken invariant. The failing
# inputs are kept in BUILD_DIR/fuzz-artifacts/.
# Usage: run.sh BUILD_DIR [SECONDS [TARGET...]]
# BUILD_DIR is a clang build configured with -DVBALLS_FUZZ=ON. Without a
# TARGET every *_fuzz.cpp here is run.
set -eu

usage="usage: run.sh BUILD_DIR [SECONDS [TARGET...]]"
build_dir=${1:?$usage}
seconds=${2:-30}
if [ $# -ge 2 ]; then shift 2; else shift $#; fi
here=$(cd "$(dirname "$0")" && pwd)

case $seconds in
  '' | *[!0-9]*) echo "run.sh: SECONDS must be a whole number: $seconds" >&2; exit 2 ;;
esac

targets=$*
if [ -z "$targets" ]; then
  for source in "$here"/*_fuzz.cpp; do
    targets="$targets $(basename "$source" .cpp)"
  done
fi
count=0
for target in $targets; do
  count=$((count + 1))
  if [ ! -x "$build_dir/tests/fuzz/$target" ]; then
    echo "run.sh: $build_dir/tests/fuzz/$target not found; configure with clang++ and -DVBALLS_FUZZ=ON" >&2
    exit 2
  fi
done

# Inputs longer than a target's input ever is only slow the search down.
max_len_of() {
  case $1 in
    numeric_value_fuzz) echo 300 ;;
    item_rules_fuzz) echo 300 ;;
    line_reader_fuzz) echo 4096 ;;    # lines past the 512-byte read window
    key_decoder_fuzz) echo 512 ;;
    command_line_fuzz) echo 256 ;;    # a command line holds at most 124
    dos_name_fuzz) echo 64 ;;
    *) echo 1024 ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=""

# Runs one target; its output goes to a log, of which only the last status
# line (executions, coverage as cov and ft, corpus) is shown when it passes.
run_target() {
  target=$1
  mkdir "$work/$target" "$work/$target-artifacts"
  set -- -max_total_time="$each" -max_len="$(max_len_of "$target")" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/$target-artifacts/"
  dict=$here/${target%_fuzz}.dict
  [ -f "$dict" ] && set -- "$@" -dict="$dict"
  set -- "$@" "$work/$target"
  [ -d "$here/seeds/$target" ] && set -- "$@" "$here/seeds/$target"

  echo "run.sh: $target for $each s"
  status=0
  "$build_dir/tests/fuzz/$target" "$@" > "$work/$target.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$target.log" || tail -n 5 "$work/$target.log"
    return 0
  fi
  failed="$failed $target"
  tail -n 60 "$work/$target.log" >&2
  for crash in "$work/$target-artifacts"/*; do
    [ -e "$crash" ] || continue
    echo "run.sh: $target: failing input $(basename "$crash") (status $status):" >&2
    od -c "$crash" | head -20 >&2
    mkdir -p "$build_dir/fuzz-artifacts"
    cp "$crash" "$build_dir/fuzz-artifacts/$target-$(basename "$crash")"
  done
}

# Each target gets its share of what is left, less a second for its start
# (loading its seeds, the sanitizers' start-up), and never less than one.
deadline=$(($(date +%s) + seconds))
for target in $targets; do
  each=$(((deadline - $(date +%s)) / count - 1))
  [ "$each" -ge 1 ] || each=1
  run_target "$target"
  count=$((count - 1))
done

if [ -n "$failed" ]; then
  echo "run.sh: failed:$failed" >&2
  exit 1
fi
