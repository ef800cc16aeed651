#!/usr/bin/env bash
# Makes the .deb of a build in a scratch directory and checks it: Depends
# names every library that vballs and vballs-shell link
# and DOSBox, which vballs-shell runs; the copyright file is Debian's
# machine-readable one and states GPL-2.0-or-later.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(find "$scratch" -maxdepth 1 -name 'vballs_*.deb' | head -n1)
[[ -n $deb ]] || fail "cpack made no vballs_*.deb"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*//; s/|.*//; s/[[:space:]]//g')
grep -qx dosbox <<<"$names" || fail "Depends lacks dosbox"

# Each library that the programs link directly (their NEEDED entries) must
# come from a package that Depends names.
for program in vballs vballs-shell; do
  libraries=$(ldd "$build/$program")
  for soname in $(readelf -d "$build/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(sed -n "s|^[[:space:]]*$soname => \(/[^ ]*\) .*|\1|p" <<<"$libraries")
    [[ -n $path ]] || fail "$program's $soname is not found"
    package=$(dpkg-query -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1) ||
      package=$(dpkg-query -S "$path" 2>/dev/null | head -n1 | cut -d: -f1) || true
    [[ -n $package ]] || fail "$program's $path comes from no package"
    grep -qx "$package" <<<"$names" || fail "$program links $soname of $package, which Depends lacks"
  done
done

copyright=$scratch/copyright
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vballs/copyright >"$copyright" ||
  fail "no /usr/share/doc/vballs/copyright"
head -n1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not in Debian's machine-readable format"
grep -q '^Files: \*$' "$copyright" || fail "the copyright file has no Files: * paragraph"
[[ $(grep -c '^License: GPL-2+$' "$copyright") -eq 2 ]] ||
  fail "the copyright file does not state GPL-2+ for every file, with its text"
cmp -s "$source/LICENSE" /usr/share/common-licenses/GPL-2 || fail "LICENSE is not the GPL version 2"
echo "The package depends on $(wc -l <<<"$names") packages and states GPL-2+."
