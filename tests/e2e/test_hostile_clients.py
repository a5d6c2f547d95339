"""Hostile clients of the real station's web ports:
  - connect-and-close probes (a TCP health check) on the camera port get no
    page, so settings.ini is not rewritten and the module gets no output;
  - a 100 MB request without an end streamed into the camera port: the
    thermometer port keeps answering about as fast as when idle, and the
    station's memory stays where it was;
  - a station whose descriptor limit is 64, flooded with more connections
    than that: it does not spin while it cannot accept, and both pages answer
    again once the flood's connections close;
  - 256 clients that ask the history port for 31 days of minute rows and
    never read: the answers held for them stay within the cap (the rest get
    a 503 with Retry-After), the station's peak memory and what the kernel
    queues for them stay bounded, and the camera page answers meanwhile."""

import datetime
import os
import resource
import select
import signal
import socket
import subprocess
import threading
import time
import unittest

from harness import cpu_seconds, fd_count, peak_mb, rss_mb
from station import BUILD, ScriptedStation, Station, default_entries, fetch, free_port, wait_for

SCRIPTED = os.path.join(BUILD, "nembra-scripted")
FILL = os.path.join(BUILD, "nembra-history-fill")
HISTORY_MODULE = os.path.join(BUILD, "nembra-history.so")
SANITIZER = os.environ.get("NEMBRA_SANITIZER")  # set by scripts/check-sanitizers.sh

PROBES = 5
STREAM_BYTES = 100 << 20
STREAM_CHUNK = 1 << 20
ANSWER_RATIO = 20          # answer time while streaming against the idle baseline's slowest
ANSWER_FLOOR = 0.025       # s: the baseline is taken as at least this (loopback answers are ~1 ms)
RSS_GROWTH_MB = 20         # resident memory while streaming against idle
DESCRIPTOR_LIMIT = 64
CPU_WINDOW = 2.0           # s of the flood over which CPU time is taken
CPU_RATIO = 0.25           # CPU time against wall time in that window; a spin takes 0.5 to 1
NON_READERS = 256          # the history port's cap on open connections
EXPORT_DAYS = 31           # the most days of minute rows in one export: about 1.3 MB
PEAK_MB = 80               # the station's VmHWM with every non-reader answered (idle: about 17 MB)
QUEUED_MB = 40             # what the kernel holds in the send queues of those connections


def whole(page):
    """A whole answer of either page."""
    return page.startswith(b"HTTP/1.0 200 OK\r\n") and page.endswith(b"</body></html>")


def lf_settings(entries):
    """settings.ini with LF line ends: any save by the station writes CR LF."""
    return b"".join(line.encode("cp1251") + b"\n" for line in entries)


def probe(port):
    """Connects and closes at once, as a TCP health check does."""
    with socket.create_connection(("127.0.0.1", port), timeout=10):
        pass


def half_closed_probe(port):
    """Connects, closes its sending side without a byte and returns all the
    station sends before it closes the connection."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.shutdown(socket.SHUT_WR)
        received = b""
        while chunk := s.recv(65536):
            received += chunk
        return received


def timed_fetch(port):
    start = time.monotonic()
    page = fetch(port, b"GET /?mode=1 HTTP/1.0\r\n\r\n", timeout=30)
    return time.monotonic() - start, page


class ProbeTest(unittest.TestCase):
    @staticmethod
    def probe_the_camera_port(thermo, camera):
        """Probes, then a half-closed probe: it is accepted after them, so once
        its connection ends the station has read theirs. Returns what the
        half-closed probe got."""
        for _ in range(PROBES):
            probe(camera)
        answer = half_closed_probe(camera)
        fetch(thermo)  # and the loop has gone on since
        return answer

    def test_probes_on_the_camera_port_leave_the_settings_file_alone(self):
        thermo, camera = free_port(), free_port()
        with Station() as station:
            with open(station.settings_path, "wb") as f:
                f.write(lf_settings(default_entries(thermo, camera)))
            before = station.read_file("settings.ini")
            station.start().wait_port(thermo)
            self.assertTrue(whole(fetch(thermo)))  # the loop runs: both ports listen
            stat_before = os.stat(station.settings_path)
            answer = self.probe_the_camera_port(thermo, camera)
            after = os.stat(station.settings_path)
            self.assertEqual(station.read_file("settings.ini"), before)
            self.assertEqual((after.st_ino, after.st_mtime_ns), (stat_before.st_ino, stat_before.st_mtime_ns))
            self.assertEqual(answer, b"")
            # A request is still a request: the page saves the file, with CR LF.
            self.assertTrue(whole(fetch(camera)))
            self.assertIn(b"\r\ncheckS=00000000\r\n", station.read_file("settings.ini"))
            self.assertEqual(station.stop(), 0)

    @unittest.skipUnless(os.path.exists(SCRIPTED), "nembra-scripted is not built")
    def test_probes_on_the_camera_port_send_nothing_to_the_module(self):
        thermo, camera = free_port(), free_port()
        module = ScriptedStation.plug_command("module", 0x0207, 0x2010, "Varkel")
        with ScriptedStation(default_entries(thermo, camera), devices=[module]) as station:
            station.start().wait_ready()
            station.wait_port(thermo)
            fetch(thermo)
            # Start-up writes the outputs once and releases them at the next tick.
            self.assertTrue(wait_for(lambda: len(station.outputs("module")) >= 2, 10))
            time.sleep(0.5)
            start = len(station.outputs("module"))
            answer = self.probe_the_camera_port(thermo, camera)
            time.sleep(0.5)  # five ticks: a release step would have written by now
            self.assertEqual(station.outputs("module")[start:], [])
            self.assertEqual(answer, b"")
            self.assertEqual(station.stop(), 0)


class Streamer(threading.Thread):
    """Sends a request line that never ends, STREAM_BYTES long, then closes
    its side and reads what comes back."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.sent = 0
        self.finished_sending = None  # time.monotonic() then
        self.answer = b""
        self.error = None

    def run(self):
        try:
            chunk = b"a" * STREAM_CHUNK
            self.sock.sendall(b"GET /?" + chunk[6:])
            self.sent = STREAM_CHUNK
            while self.sent < STREAM_BYTES:
                self.sock.sendall(chunk)
                self.sent += STREAM_CHUNK
            self.finished_sending = time.monotonic()
            self.sock.shutdown(socket.SHUT_WR)
            while data := self.sock.recv(65536):
                self.answer += data
        except OSError as e:
            self.error = e
        finally:
            self.sock.close()


class Sampler(threading.Thread):
    """Fetches the thermometer page back to back until stopped, noting when
    each fetch began, how long it took and whether the page was whole."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port = port
        self.samples = []  # (began, took, whole)
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            began = time.monotonic()
            took, page = timed_fetch(self.port)
            self.samples.append((began, took, whole(page)))


class MemoryWatch(threading.Thread):
    """The station's largest resident memory, read every few milliseconds
    until stopped."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak = 0.0
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.wait(0.002):
            self.peak = max(self.peak, rss_mb(self.pid))


class StreamTest(unittest.TestCase):
    def test_a_stream_without_end_holds_up_neither_the_other_port_nor_memory(self):
        thermo, camera = free_port(), free_port()
        with Station(default_entries(thermo, camera)) as station:
            station.start().wait_port(thermo)
            pid = station.proc.pid
            for _ in range(3):  # warm both pages up
                fetch(thermo)
                fetch(camera)
            baseline = max(timed_fetch(thermo)[0] for _ in range(10))
            idle_rss = rss_mb(pid)

            # The station is stopped while the stream begins, so its first
            # read finds far more than a request waiting, as it does when a
            # client sends faster than the station reads.
            memory = MemoryWatch(pid)
            memory.start()
            station.proc.send_signal(signal.SIGSTOP)
            try:
                streamer = Streamer(camera)
                streamer.start()
                time.sleep(0.1)
            finally:
                station.proc.send_signal(signal.SIGCONT)
            sampler = Sampler(thermo)
            sampler.start()
            streamer.join(60)
            for watcher in (sampler, memory):
                watcher.stopping.set()
                watcher.join(60)

            self.assertIsNone(streamer.error)
            self.assertFalse(streamer.is_alive())
            self.assertEqual(streamer.sent, STREAM_BYTES)
            self.assertTrue(whole(streamer.answer), streamer.answer[-100:])
            self.assertTrue(all(ok for _, _, ok in sampler.samples))
            during = [took for began, took, _ in sampler.samples if began < streamer.finished_sending]
            print(f"\nidle answers {baseline * 1000:.1f} ms at most, while streaming "
                  f"{max(during, default=0) * 1000:.1f} ms at most over {len(during)}; "
                  f"resident memory idle {idle_rss:.1f} MB, at most {memory.peak:.1f} MB while streaming")
            self.assertGreater(len(during), 0, "the stream ended before the first answer")
            self.assertLess(max(during), ANSWER_RATIO * max(baseline, ANSWER_FLOOR))
            if not SANITIZER:  # memory figures mean nothing under a sanitizer
                self.assertLess(memory.peak, idle_rss + RSS_GROWTH_MB)
            self.assertEqual(station.stop(), 0)


def lower_descriptor_limit():
    """Soft and hard limit both: a start-up that raises the soft limit to the
    hard one keeps it."""
    resource.setrlimit(resource.RLIMIT_NOFILE, (DESCRIPTOR_LIMIT, DESCRIPTOR_LIMIT))


@unittest.skipIf(os.environ.get("NEMBRA_SANITIZER") == "asan",
                 "UndefinedBehaviorSanitizer needs descriptors of its own: at the limit it reports false errors")
class DescriptorLimitTest(unittest.TestCase):
    def test_a_flood_past_the_descriptor_limit_does_not_spin_and_the_pages_come_back(self):
        thermo, camera = free_port(), free_port()
        with Station(default_entries(thermo, camera)) as station:
            station.preexec = lower_descriptor_limit
            station.start().wait_port(thermo)
            pid = station.proc.pid
            self.assertTrue(whole(fetch(thermo)))
            self.assertTrue(whole(fetch(camera)))

            # Connections that send nothing, to both ports, until the station
            # holds every descriptor it may; a few more wait in the queues.
            flood = []
            try:
                deadline = time.monotonic() + 30
                while fd_count(pid) < DESCRIPTOR_LIMIT and time.monotonic() < deadline:
                    for port in (thermo, camera) * 4:
                        s = socket.socket()
                        s.setblocking(False)
                        s.connect_ex(("127.0.0.1", port))
                        flood.append(s)
                    time.sleep(0.05)
                self.assertEqual(fd_count(pid), DESCRIPTOR_LIMIT)
                for port in (thermo, camera) * 8:
                    s = socket.socket()
                    s.setblocking(False)
                    s.connect_ex(("127.0.0.1", port))
                    flood.append(s)
                time.sleep(0.3)

                cpu, start = cpu_seconds(pid), time.monotonic()
                time.sleep(CPU_WINDOW)
                ratio = (cpu_seconds(pid) - cpu) / (time.monotonic() - start)
                print(f"\n{len(flood)} flood connections; CPU time over {CPU_WINDOW} s at the limit: "
                      f"{ratio:.2f} of wall time")
                self.assertLess(ratio, CPU_RATIO)
                self.assertIsNone(station.proc.poll())
            finally:
                for s in flood:
                    s.close()

            def answers():
                try:
                    return whole(fetch(thermo, timeout=2)) and whole(fetch(camera, timeout=2))
                except OSError:
                    return False

            self.assertTrue(wait_for(answers, 20, interval=0.2))
            self.assertLess(fd_count(pid), DESCRIPTOR_LIMIT)
            self.assertEqual(station.stop(signal.SIGTERM), 0)


def queued_mb(port):
    """The bytes waiting in the send queues of the established connections
    whose local port is `port` (the station's side), in MB: memory held for
    the clients in the kernel rather than in the process."""
    total = 0
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            local, state, queues = fields[1], fields[3], fields[4]
            if int(local.split(":")[1], 16) == port and state == "01":
                total += int(queues.split(":")[0], 16)
    return total / 1e6


@unittest.skipUnless(os.path.exists(FILL) and os.path.exists(HISTORY_MODULE), "the history module is not built")
class NonReaderTest(unittest.TestCase):
    def test_clients_that_never_read_the_export_hold_bounded_memory_and_the_camera_page_answers(self):
        thermo, camera, history = free_port(), free_port(), free_port()
        today = datetime.date.today()
        with Station(default_entries(thermo, camera, history), files=("nembra-history.so",)) as station:
            subprocess.run([FILL, os.path.join(station.folder, "history.db"), str(EXPORT_DAYS), today.isoformat()],
                           check=True, capture_output=True)
            station.start().wait_port(history)
            pid = station.proc.pid
            request = (f"GET /history.csv?from={today - datetime.timedelta(days=EXPORT_DAYS - 1)}&to={today} "
                       "HTTP/1.0\r\n\r\n").encode()
            # The history joins the port at the end of the start-up (503 until then).
            self.assertTrue(wait_for(lambda: fetch(history, request, timeout=30).startswith(b"HTTP/1.0 200"), 20))
            whole_export = len(fetch(history, request, timeout=30))
            idle_peak = peak_mb(pid)

            clients = []
            try:
                for _ in range(NON_READERS):
                    # Ethernet's segment size and a small receive window, as
                    # a client on a slow link has: with loopback's 64 KiB
                    # segments its buffers would take a whole export.
                    s = socket.socket()
                    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 1460)
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                    s.settimeout(30)
                    s.connect(("127.0.0.1", history))
                    s.sendall(request)
                    clients.append(s)
                # Each one is answered once its first bytes wait in its socket;
                # none of them reads.
                waiting = set(clients)
                deadline = time.monotonic() + 60
                while waiting and time.monotonic() < deadline:
                    ready, _, _ = select.select(list(waiting), [], [], 1)
                    waiting.difference_update(ready)
                heads = [s.recv(12, socket.MSG_PEEK) for s in clients]
                peak = peak_mb(pid)
                queued = queued_mb(history)
                camera_page = fetch(camera, timeout=10)
            finally:
                for s in clients:
                    s.close()

            built = heads.count(b"HTTP/1.0 200")
            refused = heads.count(b"HTTP/1.0 503")
            print(f"\n{NON_READERS} clients that do not read a {whole_export / 1e6:.2f} MB export: {built} answered, "
                  f"{refused} refused with 503; VmHWM idle {idle_peak:.1f} MB, with them {peak:.1f} MB; "
                  f"{queued:.1f} MB in the kernel's send queues")
            self.assertEqual(len(waiting), 0, "some requests were never answered")
            self.assertTrue(whole(camera_page))
            if not SANITIZER:  # memory figures mean nothing under a sanitizer
                self.assertLess(peak, PEAK_MB)
            self.assertLess(queued, QUEUED_MB)
            self.assertEqual(built + refused, NON_READERS)
            self.assertGreater(built, 0)
            self.assertGreater(refused, 0)
            self.assertEqual(station.stop(), 0)


if __name__ == "__main__":
    unittest.main()
