#!/usr/bin/env bash
# Usage: tools/make-demo-dir.sh [--upper-case] DEST [BUILD_DIR]
# Makes DEST a fresh scratch copy of the demo game directory that the build
# wrote to BUILD_DIR/demo-game (BUILD_DIR defaults to build/ at the top of
# the source tree). DEST must be missing or an empty directory. With
# --upper-case every name is upper-cased, as files copied from DOS media are.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

upper_case=false
if [[ "${1:-}" == "--upper-case" ]]; then
  upper_case=true
  shift
fi
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "Usage: $0 [--upper-case] DEST [BUILD_DIR]" >&2
  exit 2
fi
dest=$1
source_dir="${2:-$top/build}/demo-game"

if [[ ! -f "$source_dir/vortano.exe" ]]; then
  echo "No demo game in $source_dir: build it first (cmake --build ${2:-$top/build})." >&2
  exit 1
fi
if [[ -e "$dest" && ! -d "$dest" ]] || [[ -d "$dest" && -n "$(ls -A "$dest")" ]]; then
  echo "$dest exists and is not an empty directory; give a new or empty one." >&2
  exit 1
fi

mkdir -p "$dest"
for file in "$source_dir"/*; do
  name=$(basename "$file")
  $upper_case && name=${name^^}
  cp "$file" "$dest/$name"
  chmod u+rw,go+r "$dest/$name"
done
