"""The thermometer page under load: 1,000 idle connections held open (each one
the station drops is opened again, 50 a second) while a closed-loop generator
asks for the page for LOAD_SECONDS (10 s in make test, 60 s with
NEMBRA_SOAK=1, make soak). Every answer must be whole, the pages keep coming,
the station never holds more than its cap of 256 connections, its memory stays
bounded, and once the load ends its descriptors return to the idle level by
the 30 s limit alone, with the idle clients still connected."""

import concurrent.futures
import os
import resource
import select
import socket
import threading
import time
import unittest

from harness import fd_count, rss_mb
from station import Station, default_entries, fetch, free_port

SOAK = bool(os.environ.get("NEMBRA_SOAK"))
SANITIZER = os.environ.get("NEMBRA_SANITIZER")  # set by scripts/check-sanitizers.sh
LOAD_SECONDS = 60 if SOAK else 10
IDLE = 1000
REOPEN_PER_SECOND = 50
WORKERS = 4
CAP = 256
IDLE_LIMIT = 30.0
REQUEST = b"GET /?mode=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"

# Figures the station must keep to.
MAX_QUIET = 3.5           # longest stretch without a finished answer, s (SYN retries are 1 s, 2 s)
MIN_RATE = 20             # answers a second on average, far below what it does alone
RSS_GROWTH_MB = 16        # resident memory after the load against before it
RSS_PEAK_MB = 64          # resident memory during the load against before it
FD_SLACK = 8              # descriptors above idle + cap while connections churn
RETURN_BOUND = IDLE_LIMIT + 10


def fetch_page(port):
    return fetch(port, REQUEST, timeout=30)


def whole(page):
    return page.startswith(b"HTTP/1.0 200 OK\r\n") and page.endswith(b"</body></html>") and b"<h1>" in page


class IdleHolder(threading.Thread):
    """Keeps IDLE connections open that never send; one the station closes is
    opened again, at most REOPEN_PER_SECOND a second, until `reopen` is
    cleared."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.poller = select.poll()
        self.socks = {}
        self.dropped_by_station = 0
        self.reopen = threading.Event()
        self.reopen.set()
        self.stopping = threading.Event()
        self.error = None

    def open_one(self):
        self.hold(socket.create_connection(("127.0.0.1", self.port), timeout=10))

    def hold(self, s):
        s.setblocking(False)
        self.socks[s.fileno()] = s
        self.poller.register(s, select.POLLIN)

    def open_all(self):
        # Side by side: with the listen backlog of 5 a connect whose SYN finds
        # the queue full waits for the retry a second later.
        with concurrent.futures.ThreadPoolExecutor(32) as pool:
            for s in pool.map(lambda _: socket.create_connection(("127.0.0.1", self.port), timeout=10),
                              range(IDLE - len(self.socks))):
                self.hold(s)

    def run(self):
        try:
            owed = 0.0
            last = time.monotonic()
            while not self.stopping.is_set():
                for fd, _ in self.poller.poll(100):
                    s = self.socks.pop(fd)
                    self.poller.unregister(fd)
                    s.close()  # an answer to nothing, or the close: dropped either way
                    self.dropped_by_station += 1
                now = time.monotonic()
                owed = min(owed + (now - last) * REOPEN_PER_SECOND, REOPEN_PER_SECOND)
                last = now
                while self.reopen.is_set() and owed >= 1 and len(self.socks) < IDLE:
                    self.open_one()
                    owed -= 1
        except Exception as e:  # noqa: BLE001 - reported by the test
            self.error = e

    def close_all(self):
        self.stopping.set()
        self.join(10)
        for s in self.socks.values():
            s.close()
        self.socks.clear()


class Loader(threading.Thread):
    def __init__(self, port, until):
        super().__init__(daemon=True)
        self.port, self.until = port, until
        self.done = []     # finish times of whole answers
        self.broken = []   # what came instead of a whole answer
        self.slowest = 0.0

    def run(self):
        while time.monotonic() < self.until:
            start = time.monotonic()
            try:
                page = fetch_page(self.port)
            except OSError as e:
                self.broken.append(repr(e))
                continue
            end = time.monotonic()
            if whole(page):
                self.done.append(end)
                self.slowest = max(self.slowest, end - start)
            else:
                self.broken.append(page[:40] + b"..." + page[-40:])


class LoadTest(unittest.TestCase):
    def test_idle_connections_and_load_on_the_thermometer_page(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < IDLE + 200:
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
        thermo, camera = free_port(), free_port()
        with Station(default_entries(thermo, camera)) as station:
            station.start()
            station.wait_port(thermo)
            station.wait_port(camera)
            pid = station.proc.pid
            for _ in range(20):
                self.assertTrue(whole(fetch_page(thermo)))
            time.sleep(1.0)
            idle_fds, idle_rss = fd_count(pid), rss_mb(pid)

            holder = IdleHolder(thermo)
            holder.open_all()
            holder.start()
            peak_fds, peak_rss = fd_count(pid), rss_mb(pid)
            started = time.monotonic()
            loaders = [Loader(thermo, started + LOAD_SECONDS) for _ in range(WORKERS)]
            for loader in loaders:
                loader.start()
            while any(loader.is_alive() for loader in loaders):
                peak_fds, peak_rss = max(peak_fds, fd_count(pid)), max(peak_rss, rss_mb(pid))
                time.sleep(0.25)
            took = time.monotonic() - started

            # The idle clients stay connected; only the station's limit ends them.
            holder.reopen.clear()
            ended = time.monotonic()
            while fd_count(pid) > idle_fds and time.monotonic() - ended < RETURN_BOUND:
                time.sleep(0.25)
            returned_after = time.monotonic() - ended
            after_fds, after_rss = fd_count(pid), rss_mb(pid)
            holder.close_all()

            done = sorted(t for loader in loaders for t in loader.done)
            broken = [b for loader in loaders for b in loader.broken]
            marks = [started] + done + [started + took]
            quiet = max(b - a for a, b in zip(marks, marks[1:]))
            print(f"\n{len(done)} answers in {took:.1f} s ({len(done) / took:.0f}/s), slowest "
                  f"{max(l.slowest for l in loaders):.3f} s, longest quiet {quiet:.2f} s; "
                  f"{holder.dropped_by_station} idle connections dropped by the station; "
                  f"fds idle {idle_fds}, peak {peak_fds}, after {after_fds} ({returned_after:.1f} s); "
                  f"RSS idle {idle_rss:.1f} MB, peak {peak_rss:.1f} MB, after {after_rss:.1f} MB")

            self.assertIsNone(holder.error)
            self.assertEqual(broken, [])
            self.assertGreaterEqual(len(done) / took, MIN_RATE)
            self.assertLess(quiet, MAX_QUIET)
            self.assertGreater(holder.dropped_by_station, IDLE - CAP)  # the cap made room
            self.assertLessEqual(peak_fds, idle_fds + CAP + FD_SLACK)
            if not SANITIZER:  # AddressSanitizer keeps freed memory in quarantine by design
                self.assertLessEqual(peak_rss, idle_rss + RSS_PEAK_MB)
                self.assertLessEqual(after_rss, idle_rss + RSS_GROWTH_MB)
            self.assertEqual(after_fds, idle_fds)
            self.assertLess(returned_after, RETURN_BOUND)
            self.assertTrue(whole(fetch_page(thermo)))
            self.assertEqual(station.stop(), 0)


if __name__ == "__main__":
    unittest.main()
