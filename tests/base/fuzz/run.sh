#!/usr/bin/env bash
# Builds the catalogue reader's fuzz target with clang and runs it for a bounded time.
# Usage: run.sh [seconds]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARVIK_FUZZ=ON -DTARVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target mo_catalogue_fuzz -j 2
corpus="$build/tests/base/fuzz/corpus"
mkdir -p "$corpus"
"$build/tests/base/fuzz/mo_catalogue_fuzz" -max_total_time="${1:-20}" -max_len=4096 \
  -artifact_prefix="$build/" \
  "$corpus" "$build/tests/base/fixtures"
