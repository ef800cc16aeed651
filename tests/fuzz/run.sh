#!/bin/sh
# Runs the numeric value fuzz target for a while; fails when it finds a crash
# or a broken invariant. Usage: run.sh BUILD_DIR [SECONDS]
# BUILD_DIR is a clang build configured with -DVBALLS_FUZZ=ON.
set -eu

build_dir=${1:?usage: run.sh BUILD_DIR [SECONDS]}
seconds=${2:-30}
here=$(cd "$(dirname "$0")" && pwd)
fuzzer=$build_dir/tests/fuzz/numeric_value_fuzz

if [ ! -x "$fuzzer" ]; then
  echo "run.sh: $fuzzer not found; configure with clang++ and -DVBALLS_FUZZ=ON" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/artifacts"

# A few seeds, one per form.
i=0
for seed in '255' '  42  ' '255.000007' '12dollars' '2 5 6' '-1.5e-3' '.5' '1d2' \
            '&HFFFF' '&HFFFF&' '&H-80000000' '&O377' '&377' '100%' '32768%' '2147483647&' \
            '1e39' '1e309' '1.7976931348623157e308' '2.4703282292062328e-324' \
            '"1,000"' '" 7 "' '"12' '"12"3' '1,000' '123456789012345678901234567890'; do
  i=$((i + 1))
  printf '%s' "$seed" > "$work/corpus/seed$i"
done

# Exit status is libFuzzer's: 0 when the time ran out without a finding.
"$fuzzer" -max_total_time="$seconds" -max_len=300 -timeout=10 \
  -dict="$here/numeric_value.dict" -artifact_prefix="$work/artifacts/" \
  -print_final_stats=1 "$work/corpus" || {
  status=$?
  for crash in "$work"/artifacts/*; do
    [ -e "$crash" ] || continue
    echo "run.sh: failing input $(basename "$crash"):" >&2
    od -c "$crash" | head -20 >&2
    mkdir -p "$build_dir/fuzz-artifacts"
    cp "$crash" "$build_dir/fuzz-artifacts/"
  done
  exit "$status"
}
