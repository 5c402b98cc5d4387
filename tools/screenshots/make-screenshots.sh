#!/bin/sh
# Pictures of the windows: builds the screenshot program and runs it on a virtual screen.
#   tools/screenshots/make-screenshots.sh [build folder] [output folder]
# Also copies the English Start page to docs/main-window.png for the README.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$root/build-screenshots"}
out=${2:-"$build/screenshots"}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVIK_BUILD_SCREENSHOTS=ON >/dev/null
cmake --build "$build" --target tarvik-screenshots -j 2

mkdir -p "$out"
# A fixed language environment: the pictures name their language themselves.
LANG=C.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" "$build/tools/screenshots/tarvik-screenshots" "$out"
cp "$out/main-en-0-start.png" "$root/docs/main-window.png"
