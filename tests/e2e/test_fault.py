"""Faults around the running station (nembra-scripted on loopback).

StalledNetwork runs one station per stalled peer side by side and, once the
first publishing round (30.1 s after start) is stuck in its peer, checks on
the scripted bus that the station goes on as if nothing happened: the release
pulse of a non-held channel ends at the next tick, the tray text is refreshed
every 1.1 s, and SIGTERM ends the station at once with exit code 0. The peers:
  - an FTP server that accepts and never answers (libcurl waits 60 s),
  - an FTP server that never opens the data connection (10 s),
  - an HTTPS service that lets the login through, then stalls in the middle
    of the answer to a post (60 s).
SigtermDuringStart stops a station whose start-up waits on a slow login.
VanishingDevice unplugs the thermometer while its reports flow."""

import contextlib
import signal
import socket
import threading
import time
import unittest

from fake_certs import temporary_certs
from fake_ftp import PASSWORD as FTP_PASSWORD, USER as FTP_USER, FakeFtp
from fake_microblog import FakeMicroblog, Handler
from station import ScriptedStation, default_entries, free_port

THERMO = (0x0000, 0x0003)
MODULE = (0x0207, 0x2010)
TICK = 0.1
REFRESH = 1.1
PULSE_BOUND = 1.0     # on to released; a tick held up by the network would take 10 to 60 s
WINDOW = 6.0          # tray lines counted over this span of a stall
MIN_TRAY_LINES = 4    # of the 5 or 6 that 6 s hold at one every 1.1 s
MAX_TRAY_GAP = 2.5    # longest time between two refreshes
STOP_BOUND = 5.0      # SIGTERM to exit
ROUND_START = 90.0    # first round at 30.1 s; generous for a loaded machine
LOGIN_DELAY = 3.0


class TimedStation(ScriptedStation):
    """Notes the arrival time of every line on standard output."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.times = []

    def _read(self, stream, into):
        for raw in stream:
            with self._changed:
                if into is self.lines:
                    self.times.append(time.monotonic())
                into.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._changed.notify_all()

    def timed_lines(self, since, until):
        with self._changed:
            return [(t, l) for t, l in zip(self.times, self.lines) if since <= t <= until]

    def camera(self, port, query):
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(f"GET /?{query} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            page = b""
            while chunk := s.recv(65536):
                page += chunk
        assert page.endswith(b"</body></html>"), page[-100:]

    def pulse(self, port, channel):
        """Switches a non-held channel on through the camera page and returns
        the seconds from its "out" line to the one with the channel released."""
        start = self.mark()
        self.camera(port, f"ch{channel}=1&sh{channel}=0")
        on, _ = self.wait_line(f"out module 00 {1 << channel:02X}", start)
        off, _ = self.wait_line("out module 00 00", on + 1)
        with self._changed:
            return self.times[off] - self.times[on]


class StallingHandler(Handler):
    """The fake service's login, then every post is answered with a head and
    a few bytes of a body that never comes to an end."""

    def _handle(self):
        if not (self.command == "POST" and self.path == "/"):
            return super()._handle()
        length = int(self.headers.get("Content-Length", "0"))
        self.rfile.read(length)
        self.server.stalls.append(time.monotonic())
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4096\r\n\r\n<html><bo")
        self.wfile.flush()
        self.server.release.wait(120)
        self.close_connection = True

    do_POST = _handle


class SlowLoginHandler(Handler):
    """The login page comes LOGIN_DELAY seconds after it was asked for."""

    def _handle(self):
        if self.command == "GET" and self.path == "/session/new":
            self.server.login_asked.set()
            time.sleep(LOGIN_DELAY)
        return super()._handle()

    do_GET = _handle


class TricklingLoginHandler(Handler):
    """The login page comes at two bytes a second, for ever: fast enough for
    every stall limit."""

    def _handle(self):
        if self.command == "GET" and self.path == "/session/new":
            self.server.login_asked.set()
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            while not self.server.release.wait(0.5):
                self.wfile.write(b"<p")
                self.wfile.flush()
            return
        return super()._handle()

    do_GET = _handle


class StallingMicroblog(FakeMicroblog):
    def __init__(self, cert, handler=StallingHandler):
        super().__init__(cert)
        self.RequestHandlerClass = handler
        self.stalls = []
        self.release = threading.Event()
        self.login_asked = threading.Event()

    def __exit__(self, *exc):
        self.release.set()
        super().__exit__(*exc)


class StalledNetwork(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        stack = contextlib.ExitStack()
        cls.addClassCleanup(stack.close)
        certs = temporary_certs(stack)
        silent = stack.enter_context(FakeFtp(mode="silent"))
        no_data = stack.enter_context(FakeFtp(mode="no_data"))
        blog = stack.enter_context(StallingMicroblog(certs["server"]))

        def ftp(port):
            return {"FTP": "1", "FTP_host": "127.0.0.1", "FTP_port": str(port),
                    "FTP_login": FTP_USER, "FTP_pass": FTP_PASSWORD}

        # name: (settings, extra lines, when the stall began or None, how long the peer stalls)
        scenarios = {
            "ftp_silent": (ftp(silent.port), [], lambda: silent.connections > 0 and time.monotonic(), 60),
            "ftp_no_data": (ftp(no_data.port), [], lambda: (no_data.seen("STOR") or [(None,)])[0][0], 10),
            # Posts come only after a login that reached the home page.
            "https_stall": ({"Twitter": "1", "Twitter_login": "station", "Twitter_pass": "pass"},
                            [f"Twitter_host=localhost:{blog.port}", f"Twitter_ca={certs['ca']}"],
                            lambda: blog.stalls[0] if blog.stalls else None, 60),
        }
        devices = [ScriptedStation.plug_command("module", *MODULE, "Varkel")]
        cls.results = {}
        threads = []
        for name, (settings, extra, stalled_since, stall) in scenarios.items():
            camera = free_port()
            station = stack.enter_context(
                TimedStation(default_entries(free_port(), camera, **settings) + extra, devices=devices))
            result = cls.results[name] = {"stall": stall}
            threads.append(threading.Thread(target=cls.observe, args=(station, camera, stalled_since, result)))
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for name, r in cls.results.items():
            print(f"\n{name}: " + ", ".join(f"{k} {v:.2f}" if isinstance(v, float) else f"{k} {v}"
                                         for k, v in r.items() if k != "pulses")
                  + ", pulses " + " ".join(f"{p:.3f}" for p in r.get("pulses", [])), end="")
        print()

    @staticmethod
    def observe(station, camera, stalled_since, result):
        """Runs one station into its stall, takes the figures, stops it."""
        try:
            station.start()
            station.wait_ready(timeout=30)
            result["login_ok"] = station.proc.poll() is None
            began = None
            deadline = time.monotonic() + ROUND_START
            while began is None and time.monotonic() < deadline:
                began = stalled_since() or None
                time.sleep(0.05)
            if began is None:
                result["error"] = "the stall never began"
                return
            window_start = time.monotonic()
            pulses = []
            for channel in (2, 5, 7):
                pulses.append(station.pulse(camera, channel))
                time.sleep(1.5)
            while time.monotonic() < window_start + WINDOW:
                time.sleep(0.05)
            trays = [t for t, line in station.timed_lines(window_start, window_start + WINDOW)
                     if line.startswith("tray ")]
            result["pulses"] = pulses
            result["tray_lines"] = len(trays)
            result["tray_gap"] = max((b - a for a, b in zip(trays, trays[1:])), default=WINDOW)
            result["stalled_for"] = time.monotonic() - began  # when the figures were taken
            stop = time.monotonic()
            station.proc.send_signal(signal.SIGTERM)
            result["rc"] = station.wait(timeout=30)
            result["stop_took"] = time.monotonic() - stop
            result["stalled_at_stop"] = time.monotonic() - began
        except Exception as e:  # noqa: BLE001 - reported by the tests below
            result["error"] = repr(e)

    def each(self):
        for name, r in self.results.items():
            with self.subTest(name):
                self.assertNotIn("error", r)
                yield name, r

    def test_the_figures_were_taken_while_the_peer_still_stalled(self):
        for name, r in self.each():
            self.assertTrue(r["login_ok"])
            self.assertLess(r["stalled_for"], r["stall"], r)

    def test_release_pulse_ends_within_one_tick(self):
        for name, r in self.each():
            self.assertEqual(len(r["pulses"]), 3)
            for seconds in r["pulses"]:
                self.assertLess(seconds, PULSE_BOUND, r)

    def test_tray_text_keeps_refreshing(self):
        for name, r in self.each():
            self.assertGreaterEqual(r["tray_lines"], MIN_TRAY_LINES, r)
            self.assertLess(r["tray_gap"], MAX_TRAY_GAP, r)

    def test_sigterm_during_the_stall_ends_at_once_with_exit_code_0(self):
        for name, r in self.each():
            self.assertEqual(r["rc"], 0, r)
            self.assertLess(r["stop_took"], STOP_BOUND, r)
            self.assertLess(r["stalled_at_stop"], r["stall"], r)


class SigtermDuringStart(unittest.TestCase):
    def station_in_login(self, stack, handler):
        """A station whose start-up has asked the service for its login page."""
        certs = temporary_certs(stack)
        blog = stack.enter_context(StallingMicroblog(certs["server"], handler))
        entries = default_entries(free_port(), free_port(), Twitter="1", Twitter_login="station",
                                  Twitter_pass="pass")
        entries += [f"Twitter_host=localhost:{blog.port}", f"Twitter_ca={certs['ca']}"]
        station = stack.enter_context(TimedStation(entries))
        station.start()
        self.assertTrue(blog.login_asked.wait(30))
        return station

    def test_a_station_stopped_during_its_login_ends_in_order(self):
        with contextlib.ExitStack() as stack:
            station = self.station_in_login(stack, SlowLoginHandler)
            station.proc.send_signal(signal.SIGTERM)  # the login page is 3 s away
            self.assertEqual(station.wait(timeout=30), 0, station.errors)
            self.assertIn("ready", station.lines)  # it started, then stopped

    def test_a_login_that_never_ends_is_cut_short_by_sigterm(self):
        with contextlib.ExitStack() as stack:
            station = self.station_in_login(stack, TricklingLoginHandler)
            station.proc.send_signal(signal.SIGTERM)
            # The login would trickle on for a minute; the stop takes it down
            # at libcurl's next progress call.
            self.assertEqual(station.wait(timeout=10), 0, station.errors)

    def test_a_burst_of_sigterms_neither_hangs_nor_kills_the_station(self):
        with contextlib.ExitStack() as stack:
            station = self.station_in_login(stack, TricklingLoginHandler)
            for _ in range(20000):
                try:
                    station.proc.send_signal(signal.SIGTERM)
                except ProcessLookupError:
                    break
            self.assertEqual(station.wait(timeout=10), 0, station.errors)


class VanishingDevice(unittest.TestCase):
    def test_unplugged_while_reports_flow(self):
        devices = [ScriptedStation.plug_command("thermo", *THERMO, "Термометр", "T-1")]
        entries = default_entries(free_port(), free_port())
        with TimedStation(entries, devices=devices) as station:
            station.start()
            station.wait_ready()
            for cycle in range(20):
                # A burst of reports with the unplug right behind them, all in
                # one write: the reader is in the middle of its reads.
                burst = "".join(f"report thermo 00 {0x20 + i % 16:02X} 01\n" for i in range(50))
                station.proc.stdin.write((burst + "unplug thermo\n").encode())
                station.proc.stdin.flush()
                self.assertEqual(station.status(), ("удален HID: VID=0000 PID=0003",) * 2
                                 if cycle == 0 else ("удален HID: Термометр (Serial=T-1)",) * 2)
                start = station.mark()
                station.wait_line("tray 0°", start)
                station.plug("thermo", *THERMO, "Термометр", "T-1")
                self.assertEqual(station.status()[0], "датчик активен")
                start = station.mark()
                station.report("thermo", [0x00, 0x2C, 0x01])  # 300 K: 25 °C
                station.wait_line("tray 25°", start)
            self.assertIsNone(station.proc.poll())
            self.assertEqual(station.stop(), 0)
            self.assertFalse([l for l in station.lines if l.startswith("error")], station.lines)


if __name__ == "__main__":
    unittest.main()
