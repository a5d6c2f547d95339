#!/bin/sh
# The notice's slide-in, hold and slide-out times, and how long the event loop
# waits at most while the notice moves (offscreen, three shows).
set -eu
BUILD=${1:-build}
"$BUILD/bench_notice" 3
