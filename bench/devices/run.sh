#!/bin/sh
# The HID layer: report-to-curTemp latency over 10,000 reports, and the CPU
# cost of idle readers (10 s each for 8 readers).
set -eu
"${1:-build}/bench_hid" 10000 10 8
# A camera-page command to the relay board's write, 2,000 commands a board
# and folder.
/usr/bin/python3 "$(dirname "$0")/relay_latency.py" "${1:-build}" 2000
# A TEMPer stick polled every 2 s against the same station without it (60 s).
/usr/bin/python3 "$(dirname "$0")/temper_idle.py" "${1:-build}" 60
