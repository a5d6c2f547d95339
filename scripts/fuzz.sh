#!/bin/sh
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each until it
# has made FUZZ_RUNS executions (default 10 million) or FUZZ_SECONDS have passed
# (default 3600, a cap for slow machines), FUZZ_JOBS targets at a time (default:
# the number of cores), starting from the seed corpus in tests/fuzz/corpus.
# FUZZ_TARGETS="fuzz_a fuzz_b" runs only those.
# Findings land in build-fuzz/findings/<target>/, each target's log in
# build-fuzz/findings/<target>.log; the exit code is non-zero when any target
# found a crash, a hang or a sanitizer report, or did not reach FUZZ_RUNS.
set -eu
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD:-build-fuzz}
RUNS=${FUZZ_RUNS:-10000000}
SECONDS_CAP=${FUZZ_SECONDS:-3600}

# One target: ./scripts/fuzz.sh --one NAME (used below, two at a time).
if [ "${1:-}" = "--one" ]; then
  t=$2
  corpus="$BUILD/corpus/${t#fuzz_}"
  findings="$BUILD/findings/$t"
  log="$BUILD/findings/$t.log"
  mkdir -p "$corpus" "$findings"
  if [ -d "tests/fuzz/corpus/${t#fuzz_}" ]; then
    cp -n tests/fuzz/corpus/"${t#fuzz_}"/* "$corpus"/ 2>/dev/null || true
  fi
  started=$(date +%s)
  if "$BUILD/fuzz/$t" -runs="$RUNS" -max_total_time="$SECONDS_CAP" -timeout=5 -rss_limit_mb=1024 \
       -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1; then
    result=clean
  else
    result="FOUND SOMETHING (see $log)"
  fi
  took=$(( $(date +%s) - started ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  runs=${runs:-0}
  if [ "$result" = clean ] && [ "$runs" -lt "$RUNS" ]; then
    result="clean, but stopped by the time cap before $RUNS executions"
  fi
  echo "$t: $runs executions in $took s: $result" | tee "$findings.result"
  exit 0
fi

./scripts/install-deps.sh fuzz
cmake -S . -B "$BUILD" -DNEMBRA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
targets=${FUZZ_TARGETS:-$(sed -n 's/^nembra_add_fuzzer(\([a-z_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt)}
# shellcheck disable=SC2086
cmake --build "$BUILD" -j"$(nproc)" --target $targets
mkdir -p "$BUILD/findings"
for t in $targets; do rm -f "$BUILD/findings/$t.result"; done
# shellcheck disable=SC2086
printf '%s\n' $targets | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} "$0" --one {}

echo "== fuzzing summary ($RUNS executions wanted per target)"
status=0
for t in $targets; do
  line=$(cat "$BUILD/findings/$t.result" 2>/dev/null || echo "$t: did not run")
  echo "$line"
  case $line in *": clean") ;; *) status=1 ;; esac
done
exit $status
