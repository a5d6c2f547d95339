#!/bin/sh
# Runs the tests under the sanitizers:
#  - build-asan: everything built with AddressSanitizer and UndefinedBehaviorSanitizer,
#    then every unit and end-to-end test but the soak runs;
#  - build-tsan: ThreadSanitizer over the tests labelled "threads": the ticker, the
#    publishing worker, the channel matrix, the HID readers, the page server, and the
#    real station's device and fault tests (tests/e2e).
# SANITIZERS=asan or SANITIZERS=tsan runs one of them. Warnings are errors in
# both builds.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc)
WHICH=${SANITIZERS:-asan tsan}
# No strict_string_checks: it flags strndup() over names that are not
# NUL-terminated, which is how libxkbcommon-x11 reads X atom names (inside
# QApplication's start on xcb). The slow unwinder records whole allocation
# stacks through libraries built without frame pointers (libespeak-ng), so
# that scripts/lsan.supp can name the frame they were called from.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$(pwd)/scripts/tsan.supp"

for kind in $WHICH; do
  case $kind in
    asan) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"; select="-LE soak" ;;
    tsan) flags="-fsanitize=thread"; select="-L threads" ;;
    *) echo "unknown sanitizer $kind" >&2; exit 2 ;;
  esac
  build="build-$kind"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEMBRA_WERROR=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$flags" >/dev/null
  cmake --build "$build" -j"$JOBS"
  echo "== tests under $kind"
  # The end-to-end tests read it: memory figures mean nothing under a sanitizer.
  export NEMBRA_SANITIZER=$kind
  # shellcheck disable=SC2086
  (cd "$build" && ctest --output-on-failure -j"$JOBS" $select)
done
