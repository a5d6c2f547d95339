#!/bin/sh
# The headless station's start-up and footprint beside a bare probe (see compare.py).
set -eu
BUILD=${1:-build}
exec /usr/bin/python3 "$(dirname "$0")/compare.py" "$BUILD"
