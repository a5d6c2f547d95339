#!/bin/sh
# Runs the tests under the sanitizers:
#  - build-asan: everything built with AddressSanitizer and UndefinedBehaviorSanitizer,
#    then every unit and end-to-end test but the soak runs;
#  - build-tsan: ThreadSanitizer over the tests of the threaded parts (the ticker, the
#    publishing worker, the channel matrix, the HID readers, the responders).
# SANITIZERS=asan or SANITIZERS=tsan runs one of them.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc)
WHICH=${SANITIZERS:-asan tsan}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

for kind in $WHICH; do
  case $kind in
    asan) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"; select="-LE soak" ;;
    tsan) flags="-fsanitize=thread"; select="-L threads" ;;
    *) echo "unknown sanitizer $kind" >&2; exit 2 ;;
  esac
  build="build-$kind"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$build" -j"$JOBS"
  echo "== tests under $kind"
  # The end-to-end tests read it: memory figures mean nothing under a sanitizer.
  export NEMBRA_SANITIZER=$kind
  # shellcheck disable=SC2086
  (cd "$build" && ctest --output-on-failure -j"$JOBS" $select)
done
