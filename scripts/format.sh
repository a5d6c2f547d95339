#!/bin/sh
# Our C and C++ sources (src, tests, bench, plugins) in the style of
# .clang-format, with one pinned clang-format: versions format differently,
# so everyone (and CI) uses Debian 12's.
#   scripts/format.sh          formats the files in place (make format)
#   scripts/format.sh --check  changes nothing; names each file that differs
#                              and fails if there is one (ctest -L format)
set -eu
cd "$(dirname "$0")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format-14}

if ! command -v "$CLANG_FORMAT" >/dev/null 2>&1; then
  echo "$CLANG_FORMAT is missing: scripts/install-deps.sh check installs it" >&2
  exit 1
fi

sources() {
  find src tests bench plugins -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | LC_ALL=C sort
}

if [ "${1:-}" != "--check" ]; then
  sources | xargs "$CLANG_FORMAT" -i
  exit 0
fi

# One run over every file; each violation is reported as
# "file:line:column: error: ...", the first of each file is enough.
status=0
report=$(sources | xargs "$CLANG_FORMAT" --dry-run --Werror --ferror-limit=1 2>&1) || status=$?
differing=$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | LC_ALL=C sort -u)
if [ -n "$differing" ]; then
  printf '%s\n' "$differing" | sed 's/$/: not formatted/'
  echo "$(printf '%s\n' "$differing" | wc -l) of $(sources | wc -l) files differ from .clang-format: run make format"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  # Not a file out of style: clang-format itself failed.
  printf '%s\n' "$report" >&2
  echo "$CLANG_FORMAT failed (exit status $status)" >&2
  exit 1
fi
echo "$(sources | wc -l) files formatted"
