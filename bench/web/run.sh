#!/bin/sh
# The web responders against nginx (see compare.py).
set -eu
BUILD=${1:-build}
exec /usr/bin/python3 "$(dirname "$0")/compare.py" "$BUILD"
