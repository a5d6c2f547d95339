"""The headless station's start-up and footprint beside a bare probe
(bench_startup_probe: Qt Core and the HID libraries, one page
server), measured alternately in the same run, A B A B ...

Each start: the time from exec to the first whole answer to a GET on the
thermometer port (connect polled) and the CPU time the process had used by
then (which a busy machine does not stretch as it does the wall time), then,
a second later, the shared objects
mapped (distinct files in /proc/PID/maps) and the resident memory. The station
runs as installed: nembra and its two modules in a folder of their own with a
settings.ini on free high ports, no display, publishing off. Medians over the
rounds; the start-up goal takes the median of each round's station/probe
ratio, since the two starts of a round share the machine's load of the
moment. The goals are reported, not asserted.

    /usr/bin/python3 bench/startup/compare.py <build folder> [rounds]
"""

import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "fakes"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "idle"))
import harness  # noqa: E402
from harness import free_port  # noqa: E402
from idle_cost import cpu_seconds, rss_mb  # noqa: E402  (/proc readers)
from station import MODULES, default_entries, settings_bytes  # noqa: E402

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else harness.BUILD
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 20
SETTLE_SECONDS = 1.0  # after the first answer, before maps and memory are read
START_LIMIT = 15.0
REQUEST = b"GET / HTTP/1.0\r\n\r\n"

# Families a headless station without publishing has no use for.
FORBIDDEN = {
    "Qt Gui/Widgets": r"libQt6(Gui|Widgets|OpenGL|XcbQpa)",
    "GL": r"lib(GL|EGL|GLX|GLESv2|OpenGL|GLdispatch)\b",
    "font": r"lib(fontconfig|freetype|harfbuzz)",
    "xcb": r"lib(xcb|X11|xkbcommon)",
    "curl": r"libcurl",
    "OpenSSL": r"lib(ssl|crypto)\.",
    "GnuTLS": r"libgnutls",
}
MAX_OBJECTS = 35
MAX_RSS_MB = 13.0
MAX_START_RATIO = 1.2

# The children run on core 0, this driver on core 1, when there are two.
PINNED = (os.cpu_count() or 1) >= 2


def pin_child():
    os.sched_setaffinity(0, {0})


def environment():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


class StationFolder:
    """nembra and its modules copied once; every start gets new ports."""

    name = "station"

    def __init__(self, root):
        self.folder = os.path.join(root, "station")
        os.makedirs(self.folder)
        for name in ("nembra",) + MODULES:
            shutil.copy2(os.path.join(BUILD, name), self.folder)

    def command(self, port):
        with open(os.path.join(self.folder, "settings.ini"), "wb") as f:
            f.write(settings_bytes(default_entries(port, free_port())))
        return [os.path.join(self.folder, "nembra")], self.folder


class Probe:
    name = "probe"

    def command(self, port):
        return [os.path.join(BUILD, "bench_startup_probe"), str(port)], BUILD


def answer_or_none(port):
    """The whole answer to one GET, or None while nothing answers yet."""
    try:
        answer = harness.fetch(port, REQUEST, timeout=START_LIMIT)
    except OSError:
        return None
    return answer if answer.startswith(b"HTTP/1.0 200") else None


def first_answer_seconds(proc, port, started):
    while time.monotonic() - started < START_LIMIT:
        if answer_or_none(port) is not None:
            return time.monotonic() - started
        if proc.poll() is not None:
            raise SystemExit(f"ended with {proc.returncode} before answering: {proc.stderr.read()!r}")
        time.sleep(0.001)
    raise SystemExit(f"no answer on port {port} within {START_LIMIT} s")


def mapped_objects(pid):
    """The distinct shared-object files the process has mapped."""
    found = set()
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            fields = line.split(maxsplit=5)
            path = fields[5].strip() if len(fields) == 6 else ""
            if re.search(r"\.so(\.|$)", os.path.basename(path)):
                found.add(path)
    return found


def forbidden(objects):
    return sorted(f"{family}: {os.path.basename(path)}" for path in objects
                  for family, pattern in FORBIDDEN.items() if re.search(pattern, os.path.basename(path)))


def measure(subject):
    port = free_port()
    argv, cwd = subject.command(port)
    started = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=environment(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=pin_child if PINNED else None)
    try:
        seconds = first_answer_seconds(proc, port, started)
        cpu = cpu_seconds(proc.pid) * 1000
        time.sleep(SETTLE_SECONDS)
        objects = mapped_objects(proc.pid)
        run = {"start_ms": seconds * 1000, "cpu_ms": cpu, "objects": len(objects), "rss_mb": rss_mb(proc.pid),
               "forbidden": forbidden(objects), "object_names": sorted(map(os.path.basename, objects))}
    finally:
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=10)
    run["exit"], run["stderr"] = proc.returncode, err.decode("utf-8", "replace").strip()
    return run


def summary(runs):
    return {key: statistics.median(r[key] for r in runs) for key in ("start_ms", "cpu_ms", "objects", "rss_mb")}


def verdict(ok):
    return "PASS" if ok else "MISS"


def beyond(runs, other):
    """Objects some station start mapped that no probe start did."""
    seen = lambda name: {o for r in runs[name] for o in r["object_names"]}
    return sorted(seen("station") - seen(other))


def report(runs):
    a, b = summary(runs["station"]), summary(runs["probe"])
    for key, unit in (("start_ms", "ms"), ("cpu_ms", "ms"), ("objects", "objects"), ("rss_mb", "MB")):
        print(f"{key:9s} station {a[key]:7.1f} {unit:8s} probe {b[key]:7.1f} {unit:8s} ratio {a[key] / b[key]:.2f}")
    station, probe = [r["start_ms"] for r in runs["station"]], [r["start_ms"] for r in runs["probe"]]
    paired = statistics.median(s / p for s, p in zip(station, probe))
    print(f"start-up: median of the rounds' ratios {paired:.2f}; best station {min(station):.1f} ms, probe"
          f" {min(probe):.1f} ms, ratio {min(station) / min(probe):.2f}; slowest {max(station):.0f} and"
          f" {max(probe):.0f} ms")
    extra = beyond(runs, "probe")
    print(f"objects the station maps beyond the probe's: {', '.join(extra) if extra else 'none'}")
    unwanted = sorted({name for r in runs["station"] for name in r["forbidden"]})
    print(f"{verdict(not unwanted)}  no Qt Gui/Widgets, GL, font, xcb, curl, OpenSSL or GnuTLS object"
          + (f": {', '.join(unwanted)}" if unwanted else ""))
    most = max(r["objects"] for r in runs["station"])
    print(f"{verdict(most <= MAX_OBJECTS)}  at most {MAX_OBJECTS} shared objects (most seen: {most})")
    print(f"{verdict(a['rss_mb'] <= MAX_RSS_MB)}  resident memory at most {MAX_RSS_MB:.0f} MB "
          f"(median {a['rss_mb']:.1f} MB)")
    print(f"{verdict(paired <= MAX_START_RATIO)}  start-up at most {MAX_START_RATIO}x the probe's ({paired:.2f}x)")
    return {"station": a, "probe": b, "start_ratio": paired, "best_start_ratio": min(station) / min(probe), "beyond_probe": extra, "forbidden": unwanted,
            "most_objects": most}


def notes(runs):
    """Exit codes other than 0 and anything the programs said, once each."""
    said = {(name, r["exit"], r["stderr"]) for name, rs in runs.items() for r in rs if r["exit"] or r["stderr"]}
    for name, code, text in sorted(said):
        print(f"note: {name} exit {code}: {text!r}")


def main():
    if PINNED:
        os.sched_setaffinity(0, {1})
    root = tempfile.mkdtemp(prefix="nembra-bench-startup-")
    try:
        subjects = (StationFolder(root), Probe())
        for subject in subjects:  # warm the page cache; not counted
            measure(subject)
        runs = {s.name: [] for s in subjects}
        for _ in range(ROUNDS):
            for subject in subjects:
                runs[subject.name].append(measure(subject))
        print(f"{ROUNDS} rounds, station and probe alternately{', children on core 0' if PINNED else ''}")
        result = report(runs)
        notes(runs)
        with open(os.path.join(BUILD, "bench-startup.json"), "w") as f:
            json.dump({"summary": result, "runs": runs}, f, indent=1)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
