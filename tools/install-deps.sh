#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --tests, testing)
# vballs needs, only when some are missing. Needs root or sudo to install.
set -euo pipefail

# clang and g++-multilib's 32-bit C++ headers build VBALLS.COM, the DOS program;
# with lld's wasm-ld and binaryen's wasm-opt they build vballs.wasm, the page's.
packages=(cmake ninja-build g++ clang g++-multilib pkg-config libsdl2-dev libtermkey-dev
  libunibilium-dev nasm dosbox lld binaryen)
# node and npm build the browser edition (npm ci from web/package-lock.json);
# a node from elsewhere that brings its own npm is kept.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi
if [[ "${1:-}" == "--tests" ]]; then
  # xvfb and xdotool press real keys into DOSBox for VBALLS.COM's tests.
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libclang-rt-14-dev sox
    xvfb xdotool
    # dpkg-shlibdeps: the Debian package's test lets it name the libraries.
    dpkg-dev
    # The check that every path a comment or a doc names is in the tree.
    python3
    # QEMU boots FreeDOS for VBALLS.COM's real-DOS tests; mtools reads and writes its floppies.
    qemu-system-x86 mtools
    # Headless Chromium runs the browser edition's tests (driven by playwright-core from npm).
    chromium
    # Firefox ESR runs the native edition's road (driven by puppeteer-core from npm).
    firefox-esr
    # The audio tests' own sound servers: PulseAudio, and PipeWire with its
    # PulseAudio service and session manager on a private D-Bus.
    pulseaudio pulseaudio-utils pipewire pipewire-pulse wireplumber dbus-daemon)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
