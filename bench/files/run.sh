#!/bin/sh
# The camera page's saves against nginx, on tmpfs and on disk (see camera_saves.py).
set -eu
BUILD=${1:-build}
exec /usr/bin/python3 "$(dirname "$0")/camera_saves.py" "$BUILD"
