"""Latency from a camera-page command to the relay board's write, on
loopback: the scripted station with a 16c0:05df board (USBRelay8, read back
after every switch from what it was sent), a 0519:2018 board, and the output
module as the baseline, each alone, closed loop (one request in flight at a
time).

Every hold flag is on, and each request switches one output along a Gray
code, so each gives exactly one relay report, told apart from any other by
its relay and state. Each request is saved to settings.ini (written, flushed,
renamed) before the write: measured with the station's folder on disk and on
tmpfs. The time is from the request sent to the report's line on the
scripted bus, so it includes the HTTP exchange and the pipe to this script.
Goal: p99 at most 20 ms.

    /usr/bin/python3 bench/devices/relay_latency.py <build folder> [commands]
"""

import contextlib
import os
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mqtt"))
import bench_setup  # noqa: E402

bench_setup.use_build(sys.argv)

from station import ScriptedStation, default_entries, free_port  # noqa: E402
from test_fault import TimedStation  # noqa: E402

# The board, and the line of the report a request gives: from the mask and
# the one relay (1 to 8) it switches. The output module is the baseline.
BOARDS = {
    "USBRelay8 (feature reports, read back)": (
        ["feature-relays board BENCH", ScriptedStation.plug_command("board", 0x16C0, 0x05DF, "USBRelay8")],
        lambda mask, relay: f"feature board 00 {'FF' if mask >> (relay - 1) & 1 else 'FD'} {relay:02X}"
                            " 00 00 00 00 00 00"),
    "0519:2018 (output bytes)": (
        [ScriptedStation.plug_command("board", 0x0519, 0x2018)],
        lambda mask, relay: f"out board 00 {(0xF0 if mask >> (relay - 1) & 1 else 0) + relay:02X}"),
    "0207:2010 output module (baseline)": (
        [ScriptedStation.plug_command("board", 0x0207, 0x2010)],
        lambda mask, relay: f"out board 00 {mask:02X}"),
}
FOLDERS = {"disk": None, "tmpfs": "/dev/shm"}
GOAL = 0.020


def gray(i):
    return i ^ (i >> 1)


def request(port, mask):
    query = "&".join([f"ch{i}={mask >> i & 1}" for i in range(8)] + [f"sh{i}=1" for i in range(8)])
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        s.sendall(f"GET /?{query} HTTP/1.0\r\n\r\n".encode())
        while s.recv(65536):
            pass


def latencies(devices, line_of, where, count):
    camera = free_port()
    folder = tempfile.mkdtemp(prefix="nembra-bench-relays-", dir=where)
    with contextlib.ExitStack() as stack:
        station = stack.enter_context(TimedStation(default_entries(free_port(), camera, checkU="11111111"),
                                                   devices=devices, folder=folder))
        station.start()
        station.wait_ready()
        station.wait_port(camera)
        seconds = []
        for i in range(1, count + 1):
            mask = gray(i % 256)
            channel = (mask ^ gray((i - 1) % 256)).bit_length() - 1
            start = station.mark()
            sent = time.monotonic()
            request(camera, mask)
            index, _ = station.wait_line(line_of(mask, channel + 1), start)
            seconds.append(station.times[index] - sent)
        station.stop()
    return seconds


def main():
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    for board, (devices, line_of) in BOARDS.items():
        for where, folder in FOLDERS.items():
            seconds = latencies(devices, line_of, folder, count)
            p99 = bench_setup.percentile(sorted(seconds), 99)
            print(bench_setup.summary(f"camera command -> {board} write ({where})", seconds)
                  + f"  (goal p99 <= {GOAL * 1000:.0f} ms: " + ("met)" if p99 <= GOAL else "missed)"))


if __name__ == "__main__":
    main()
