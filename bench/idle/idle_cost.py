"""Idle cost of the real station, headless, beside a bare 100 ms ticker
measured in the same run: CPU time, wake-ups per second and resident memory.

Usage: /usr/bin/python3 bench/idle/idle_cost.py <build folder> [seconds]"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fakes"))
from harness import free_port  # noqa: E402


def cpu_seconds(pid):
    """CPU time of all threads, in nanoseconds from the scheduler's own
    accounting (the tick-based figures in /proc/PID/stat are 10 ms coarse)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
            total += int(f.read().split()[0])
    return total / 1e9


def switches(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        for line in open(f"/proc/{pid}/task/{tid}/status"):
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS"):
            return int(line.split()[1]) / 1024
    return 0.0


def main():
    build = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    folder = tempfile.mkdtemp(prefix="nembra-idle-")
    shutil.copy2(os.path.join(build, "nembra"), folder)
    with open(os.path.join(folder, "settings.ini"), "wb") as f:
        f.write(f"WEB-ServerT Port={free_port()}\r\nWEB-ServerU Port={free_port()}\r\n"
                "checkS=00000000\r\ncheckU=00000000\r\n".encode())
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    station = subprocess.Popen([os.path.join(folder, "nembra")], env=env, stdin=subprocess.DEVNULL)
    baseline = subprocess.Popen([os.path.join(build, "bench_idle_baseline")])
    try:
        time.sleep(3)  # start-up done
        procs = {"nembra": station.pid, "baseline": baseline.pid}
        before = {n: (cpu_seconds(p), switches(p)) for n, p in procs.items()}
        time.sleep(seconds)
        after = {n: (cpu_seconds(p), switches(p)) for n, p in procs.items()}
        for name, pid in procs.items():
            cpu = after[name][0] - before[name][0]
            wakeups = (after[name][1] - before[name][1]) / seconds
            print(f"{name:9s} cpu={cpu:.4f} s over {seconds} s ({100 * cpu / seconds:.3f} % of a core)"
                  f"  wake-ups={wakeups:.2f}/s  rss={rss_mb(pid):.1f} MB")
        ratio = (after["nembra"][0] - before["nembra"][0]) / (after["baseline"][0] - before["baseline"][0])
        print(f"cpu ratio nembra/baseline = {ratio:.2f}")
    finally:
        station.send_signal(signal.SIGTERM)
        baseline.kill()
        station.wait(10)
        baseline.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
