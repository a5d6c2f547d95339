#!/bin/sh
# Home automation over MQTT: report and command latency over 10,000 messages
# each, then the idle cost with MQTT connected beside MQTT off (60 s).
set -eu
BUILD=${1:-build}
HERE=$(dirname "$0")
/usr/bin/python3 "$HERE/latency.py" "$BUILD" 10000
/usr/bin/python3 "$HERE/idle.py" "$BUILD" 60
