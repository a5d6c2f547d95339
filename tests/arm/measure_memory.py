"""The headless station's resident memory with the history on, for the
README's figures (a measurement, not a test):

  measure_memory.py ARM_BUILD [HOST_BUILD]

Under qemu-user the process is the emulator: its VmRSS holds the guest's
memory and qemu's own (its code cache above all). So four numbers come out:
the station under qemu, the guest's part of it (below), qemu running a guest
that only sleeps (qemu's own floor), and the host's build of the same sources
at the same settings.

The guest's part: qemu-user (64-bit guest on a 64-bit host) maps everything
the guest maps at the guest's own addresses, which it places from 256 GB
upward, far below where the host kernel puts qemu's binary, heap, code cache
and threads (0x5555... and 0x7f...). The resident pages of the mappings
below 16 TB are the guest's: its program, libraries, heap and stacks."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fakes"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import peak_mb, rss_mb, wait_port  # noqa: E402
from station import default_entries, free_port, settings_bytes  # noqa: E402

SETTLE_S = 30  # a few ticks and history minutes' worth of work
QEMU = ["qemu-aarch64-static", "-L", "/"]
GUEST_LIMIT = 1 << 44  # 16 TB


def guest_rss_mb(pid):
    """Resident memory of the mappings at guest addresses, in MB."""
    total_kb, start = 0, None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split(" ", 1)[0]
            if "-" in head and ":" not in head:
                start = int(head.split("-")[0], 16)
            elif head == "Rss:" and start is not None and start < GUEST_LIMIT:
                total_kb += int(line.split()[1])
    return total_kb / 1024


def station_memory(build, emulator):
    """(VmRSS, VmHWM, the guest's part of VmRSS) in MB of the headless
    station of `build` with the history module, after it served each page
    once and settled."""
    with tempfile.TemporaryDirectory(prefix="nembra-memory-") as folder:
        for name in ("nembra", "nembra-history.so"):
            subprocess.run(["cp", os.path.join(build, name), folder], check=True)
        ports = free_port(), free_port(), free_port()
        with open(os.path.join(folder, "settings.ini"), "wb") as f:
            f.write(settings_bytes(default_entries(*ports)))
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["NEMBRA_SYSFS_ROOT"] = os.path.join(folder, "no-sysfs")
        proc = subprocess.Popen([*emulator, os.path.join(folder, "nembra")], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for port in ports:
                wait_port(port, 60, proc)
                subprocess.run(["curl", "-s", "-o", "/dev/null", f"http://127.0.0.1:{port}/"], check=False)
            time.sleep(SETTLE_S)
            return rss_mb(proc.pid), peak_mb(proc.pid), guest_rss_mb(proc.pid) if emulator else None
        finally:
            proc.terminate()
            proc.wait(30)


def qemu_floor():
    """(VmRSS, VmHWM) in MB of qemu running a dynamically linked guest that sleeps."""
    with tempfile.TemporaryDirectory(prefix="nembra-memory-") as folder:
        source, exe = os.path.join(folder, "sleep.c"), os.path.join(folder, "sleep")
        with open(source, "w") as f:
            f.write("#include <unistd.h>\nint main(void) { pause(); return 0; }\n")
        subprocess.run(["aarch64-linux-gnu-gcc", "-O2", "-o", exe, source], check=True)
        proc = subprocess.Popen([*QEMU, exe])
        try:
            time.sleep(2)
            return rss_mb(proc.pid), peak_mb(proc.pid), guest_rss_mb(proc.pid)
        finally:
            proc.kill()
            proc.wait()


def main():
    arm_build = os.path.abspath(sys.argv[1])
    rows = [("arm64 station under qemu-user", station_memory(arm_build, QEMU)),
            ("qemu-user with a sleeping arm64 guest", qemu_floor())]
    if len(sys.argv) > 2:
        rows.append(("host (amd64) station", station_memory(os.path.abspath(sys.argv[2]), [])))
    for name, (rss, hwm, guest) in rows:
        guest_part = "" if guest is None else f", at guest addresses {guest:.1f} MB"
        print(f"{name}: VmRSS {rss:.1f} MB, VmHWM {hwm:.1f} MB{guest_part}")


if __name__ == "__main__":
    main()
