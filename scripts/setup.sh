#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; only the missing ones.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libpcre2-dev libssl-dev
  qt6-base-dev               # the window program and its tests
  gettext                    # msgfmt compiles the catalogues
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  fp-compiler fp-units-base   # the reference engine for the regex comparison test
  python3 time                # workload generator and peak memory for benchmarks
  clang libclang-rt-14-dev    # the catalogue reader's fuzz target
  xvfb xauth trayer xdotool   # the window program's end-to-end test: X server, tray, input
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq "${missing[@]}"
