"""Idle cost of a TEMPer stick polled every 2 s: the headless station on the
scripted HID bus with one stick, beside the same station without it, both
running at once in the same run: CPU time and wake-ups per second.

Usage: /usr/bin/python3 bench/devices/temper_idle.py <build folder> [seconds]"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "idle"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fakes"))
from harness import free_port  # noqa: E402
from idle_cost import cpu_seconds, switches  # noqa: E402


def station(build, commands):
    folder = tempfile.mkdtemp(prefix="nembra-temper-idle-")
    shutil.copy2(os.path.join(build, "nembra-scripted"), folder)
    with open(os.path.join(folder, "settings.ini"), "wb") as f:
        f.write(f"WEB-ServerT Port={free_port()}\r\nWEB-ServerU Port={free_port()}\r\n"
                f"WEB-ServerH Port={free_port()}\r\nHistory=0\r\ncheckS=00000000\r\ncheckU=00000000\r\n".encode())
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["NEMBRA_SYSFS_ROOT"] = folder  # no sysfs sensors in either
    proc = subprocess.Popen([os.path.join(folder, "nembra-scripted"), *commands], env=env,
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc, folder


def main():
    build = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    runs = {"with a stick": station(build, ["temper t1 2150"]), "without": station(build, [])}
    try:
        time.sleep(4)  # start-up done, the stick found
        before = {n: (cpu_seconds(p.pid), switches(p.pid)) for n, (p, _) in runs.items()}
        time.sleep(seconds)
        after = {n: (cpu_seconds(p.pid), switches(p.pid)) for n, (p, _) in runs.items()}
        for name in runs:
            cpu = after[name][0] - before[name][0]
            wakeups = (after[name][1] - before[name][1]) / seconds
            print(f"{name:13s} cpu={cpu:.4f} s over {seconds} s  wake-ups={wakeups:.2f}/s")
        ratio = (after["with a stick"][0] - before["with a stick"][0]) / (after["without"][0] - before["without"][0])
        print(f"cpu ratio with/without = {ratio:.3f}")
    finally:
        for proc, folder in runs.values():
            proc.send_signal(signal.SIGTERM)
            proc.wait(10)
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
