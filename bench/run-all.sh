#!/bin/sh
# Runs every benchmark against the build folder given (default: build).
set -eu
BUILD=${1:-build}
cd "$(dirname "$0")/.."
echo "== idle cost (60 s)"
/usr/bin/python3 bench/idle/idle_cost.py "$BUILD" 60
echo "== tick period error (60 s idle, then 60 s with both cores busy)"
"$BUILD/bench_tick_jitter" 60 0
"$BUILD/bench_tick_jitter" 60 2
for script in bench/*/run.sh; do
  [ -x "$script" ] || continue
  echo "== $script"
  "$script" "$BUILD"
done
