#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --tests, testing)
# vballs needs, only when some are missing. Needs root or sudo to install.
set -euo pipefail

packages=(cmake ninja-build g++ clang pkg-config libsdl2-dev libtermkey-dev libunibilium-dev
  nasm dosbox)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev g++-multilib
    libclang-rt-14-dev sox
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
