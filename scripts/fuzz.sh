#!/bin/sh
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for
# FUZZ_SECONDS (default 120), starting from the seed corpus in tests/fuzz/corpus.
# Findings land in build-fuzz/findings/<target>/; the exit code is non-zero
# when any target found a crash, a hang or a sanitizer report.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh fuzz
BUILD=${FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-120}
cmake -S . -B "$BUILD" -DNEMBRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
targets=$(sed -n 's/^nembra_add_fuzzer(\([a-z_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build "$BUILD" -j"$(nproc)" --target $targets
status=0
for t in $targets; do
  corpus="$BUILD/corpus/${t#fuzz_}"
  findings="$BUILD/findings/$t"
  mkdir -p "$corpus" "$findings"
  [ -d "tests/fuzz/corpus/${t#fuzz_}" ] && cp -n tests/fuzz/corpus/"${t#fuzz_}"/* "$corpus"/ 2>/dev/null || true
  log="$BUILD/findings/$t.log"
  if "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=5 -rss_limit_mb=1024 \
       -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1; then
    result=clean
  else
    result="FOUND SOMETHING (see $log)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$t: $runs executions in ${SECONDS_EACH} s: $result"
done
exit $status
