#!/bin/sh
# The history on a year of minute rows: its answers, the cost of recording
# and the size of history.db (answers.cpp, recording.cpp), /metrics against
# nginx (metrics.py).
set -eu
BUILD=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/year" "$work/recorded"
export TZ=Europe/Kyiv
echo "one year of minute rows: $("$BUILD/nembra-history-fill" "$work/year/history.db" 365 2024-12-31) (rows, bytes)"
"$BUILD/bench_history_answers" "$work/year/history.db" 2024-12-31 200
"$BUILD/bench_history_recording" "$work/recorded" 30
# Three sensors beside the shown reading: the page and the recording, each
# against the run without them above.
mkdir "$work/sensors"
echo "one year with three sensors: $("$BUILD/nembra-history-fill" "$work/sensors/history.db" 365 2024-12-31 3) (rows, bytes)"
"$BUILD/bench_history_answers" "$work/sensors/history.db" 2024-12-31 200 3
"$BUILD/bench_history_recording" "$work/recorded" 30 3
/usr/bin/python3 "$(dirname "$0")/metrics.py" "$BUILD"
/usr/bin/python3 "$(dirname "$0")/busy_year.py" "$BUILD"
