"""What the MQTT benchmarks share: the test harness on the path, the build
folder, and percentiles."""

import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
for folder in ("tests/fakes", "tests/e2e"):
    sys.path.insert(0, os.path.join(ROOT, folder))


def use_build(argv):
    """The build folder from the command line, for the harness (NEMBRA_BUILD)."""
    os.environ["NEMBRA_BUILD"] = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build"))


def percentile(sorted_values, p):
    return sorted_values[min(len(sorted_values) - 1, int(p / 100 * len(sorted_values)))]


def summary(name, seconds):
    s = sorted(seconds)
    ms = lambda v: f"{v * 1000:.2f} ms"
    return (f"{name}: n={len(s)} p50={ms(percentile(s, 50))} p99={ms(percentile(s, 99))} "
            f"max={ms(s[-1])}")
