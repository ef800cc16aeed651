#!/usr/bin/env bash
# Writes docs/figures.md and the README's headline figures from the
# benchmarks, on this machine:
#
#   tools/write-figures.sh [--runs N] [PART...]
#   tools/write-figures.sh --text-only
#
# PART: posix (vballs_figures), freedos (vballs_freedos_figures), dos-sound
# (vballs_dos_sound), web (node bench/web/figures.mjs); all four when none
# is named. A part not named keeps its tables as docs/figures.md has them.
# --runs N gives every benchmark N runs instead of its own default (a quick
# look: the page then says the runs it had). --text-only measures nothing and
# writes the page again from its text, every part keeping its tables (after
# an edit of tools/figures/figures.md.in or of the headline rows).
#
# The benchmarks are built first, RelWithDebInfo, in build-figures/ (the
# build type the figures are of). Each writes its own Markdown tables, with
# the machine line, into build-figures/figures/PART.md, and its output goes
# to PART.log beside it; tools/figures/fill.py then puts the tables into the
# page's text, tools/figures/figures.md.in, and picks the README's headline
# rows from them. A benchmark whose tool is missing writes its rows as "not
# measured", with the reason; one that stops without its tables leaves that
# part's tables as they were and makes the command fail at its end, after
# the other parts. Run it on a quiet machine; it takes 10 to 20 minutes in
# all. Pinned or niced runs (`nice -n 10 taskset -c 10-12 ...`) say so in the
# machine line. VBALLS_JOBS sets the build's parallel jobs (default: every
# core this may run on).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 1

usage() {
  echo "usage: tools/write-figures.sh [--runs N] [posix|freedos|dos-sound|web]..." >&2
  echo "       tools/write-figures.sh --text-only" >&2
  exit 2
}

runs=
parts=()
text_only=
while (($#)); do
  case $1 in
    --text-only) text_only=1; shift ;;
    --runs) [[ $# -ge 2 && $2 =~ ^[1-9][0-9]*$ ]] || usage; runs=$2; shift 2 ;;
    posix | freedos | dos-sound | web) parts+=("$1"); shift ;;
    *) usage ;;
  esac
done
((${#parts[@]})) || parts=(posix freedos dos-sound web)

build=$top/build-figures
out=$build/figures

fill() {
  python3 "$top/tools/figures/fill.py" --template "$top/tools/figures/figures.md.in" \
    --parts "$1" --figures "$top/docs/figures.md" --readme "$top/README.md"
}

if [[ -n $text_only ]]; then
  [[ -z $runs && ${#parts[@]} -eq 4 ]] || usage
  none=$(mktemp -d) || exit 1
  fill "$none"
  status=$?
  rmdir "$none"
  exit $status
fi
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVBALLS_TESTS=ON \
    -DVBALLS_BENCH=ON || exit 1
fi
cmake --build "$build" -j "${VBALLS_JOBS:-$(nproc)}" || exit 1
rm -rf "$out"
mkdir -p "$out"

# Each benchmark's command line, its runs option after it when --runs is given.
run_part() {
  local part=$1 program
  case $part in
    posix) program=$build/bench/vballs_figures ;;
    freedos) program=$build/bench/vballs_freedos_figures ;;
    dos-sound) program=$build/bench/vballs_dos_sound ;;
    web) program=$(command -v node) ;;
  esac
  if [[ -z $program || ! -x $program ]]; then
    # Built only where its harness is (the tests' tools): say why here.
    echo "Not measured: ${program:-node} is not there (a tool of its harness is missing:" \
      "see \`tools/install-deps.sh --tests\`)." >"$out/$part.md"
    return 0
  fi
  local args=(--markdown "$out/$part.md")
  [[ -z $runs ]] || args+=(--runs "$runs")
  case $part in
    web) "$program" "$top/bench/web/figures.mjs" "$build" "${args[@]}" ;;
    *) "$program" "${args[@]}" ;;
  esac
}

failed=()
for part in "${parts[@]}"; do
  echo "== $part" >&2
  run_part "$part" 2>&1 | tee "$out/$part.log"
  status=${PIPESTATUS[0]}
  if [[ ! -s $out/$part.md ]]; then
    rm -f "$out/$part.md"
    failed+=("$part (exit $status, no tables: see $out/$part.log)")
  fi
done

fill "$out" || exit 1

if ((${#failed[@]})); then
  printf 'kept the tables as they were for: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "wrote docs/figures.md and the README's headline figures" >&2
