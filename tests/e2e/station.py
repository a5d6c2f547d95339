"""Runs the real station in a folder of its own for end-to-end tests.

The settings live beside the executable, so every run gets a fresh temporary
folder with a copy of the binary (and of any plug-in the test names)."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import urllib.parse

from harness import BUILD, ProcessEnded, fetch, free_port, program_command, wait_for, wait_port

# What the tests import from here; the harness's helpers come along, so a
# test needs only this module.
__all__ = ["BUILD", "MODULES", "fetch", "free_port", "wait_for", "settings_bytes", "default_entries",
           "Station", "ScriptedStation"]

# The run-time modules the station loads from its own folder.
MODULES = ("nembra-desktop.so", "nembra-publish.so")


def settings_bytes(entries):
    """entries: a list of "name=value" texts (UTF-8 in the test), written as
    Windows-1251 lines with CR LF."""
    return b"".join(line.encode("cp1251") + b"\r\n" for line in entries)


# One free history port for each pair of page ports, so that a test that
# builds the same entries twice (to compare a saved file) gets the same lines.
_history_ports = {}


def default_entries(thermo_port, camera_port, history_port=None, **overrides):
    """The history port (/metrics, and the history's page) is a free one
    unless named, so that stations running side by side do not meet on it."""
    if history_port is None:
        history_port = _history_ports.setdefault((thermo_port, camera_port), free_port())
    values = {
        "menu0": "Текущие данные", "menu1": "O программе...", "menu2": "Выход",
        "WEB-ServerT Port": str(thermo_port), "WEB-ServerU Port": str(camera_port),
        "img url": "http://127.0.0.1/webcam/path/image.jpg",
        "checkS": "00000000", "checkU": "00000000",
        "Twitter": "0", "Twitter_login": "", "Twitter_pass": "",
        "FTP": "0", "FTP_host": "", "FTP_port": "", "FTP_login": "", "FTP_pass": "",
        "WEB-ServerH Port": str(history_port),
    }
    values.update(overrides)
    return [f"{k}={v}" for k, v in values.items()]


def fake_w1_probe(sysfs, rom, milli):
    """A 1-wire probe (ROM id such as "28-0316a279d6ff") in the fake sysfs
    tree under `sysfs` (NEMBRA_SYSFS_ROOT), reading `milli` thousandths of
    °C; its folder, which the test removes to unplug the probe."""
    probe = os.path.join(sysfs, "sys/bus/w1/devices", rom)
    os.makedirs(probe, exist_ok=True)
    scratchpad = "58 01 4b 46 7f ff 08 10 8c"
    with open(os.path.join(probe, "w1_slave"), "w") as f:
        f.write(f"{scratchpad} : crc=8c YES\n{scratchpad} t={milli}\n")
    return probe


class Station:
    """One station process. Use as a context manager."""

    def __init__(self, entries=None, binary="nembra", files=(), env=None, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="nembra-e2e-")
        self.exe = os.path.join(self.folder, "nembra")
        shutil.copy2(os.path.join(BUILD, binary), self.exe)
        for name in MODULES + tuple(files):
            shutil.copy2(os.path.join(BUILD, name), self.folder)
        if entries is not None:
            with open(self.settings_path, "wb") as f:
                f.write(settings_bytes(entries))
        self.env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        # The machine's own 1-wire and hwmon sensors stay out of the tests.
        self.env["NEMBRA_SYSFS_ROOT"] = os.path.join(self.folder, "no-sysfs")
        self.env.update(env or {})
        self.proc = None
        self.preexec = None  # run in the child before the station starts
        self.stdout = None
        self.stderr = None

    @property
    def settings_path(self):
        return os.path.join(self.folder, "settings.ini")

    def read_file(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def start(self, cwd="/"):
        self.proc = subprocess.Popen(program_command(self.exe), cwd=cwd, env=self.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=self.preexec)
        return self

    def wait_port(self, port, timeout=10.0):
        try:
            wait_port(port, timeout, self.proc)
        except ProcessEnded:
            raise AssertionError(f"station ended with {self.proc.returncode}: {self.proc.stderr.read()!r}") from None

    def wait(self, timeout=10.0):
        self.stdout, self.stderr = self.proc.communicate(timeout=timeout)
        return self.proc.returncode

    def stop(self, sig=signal.SIGTERM, timeout=10.0):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
        return self.wait(timeout)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()
        shutil.rmtree(self.folder, ignore_errors=True)


class ScriptedStation(Station):
    """nembra-scripted: the real station on a scripted HID bus. The test plugs
    devices in and out, sends input reports and reads every output report.

    Line protocol (tests/devices/scripted_main.cpp has it in full). Commands:
      plug NAME VID PID [PRODUCT [SERIAL]]   (hex IDs, percent-encoded strings)
      plug-locked NAME VID PID [...]        (listed, but cannot be opened)
      unplug NAME
      report NAME XX XX ...                 (report ID first)
      feature-answer NAME XX XX ...         (its feature reads from now on)
      status
    Lines the station prints: "ready", "out NAME XX XX ...",
    "feature NAME XX XX ...", "tray TEXT",
    "status SENSOR<TAB>MODULE", "error TEXT".

    `devices`: plug commands run before start-up (plug_command() builds
    them), so those devices are present when the station starts. stdout and
    stderr are read on threads into self.lines and self.errors."""

    def __init__(self, entries=None, devices=(), **kwargs):
        super().__init__(entries, binary="nembra-scripted", **kwargs)
        self.devices = list(devices)
        self.lines = []
        self.errors = []
        self._changed = threading.Condition()
        self._readers = []

    @staticmethod
    def plug_command(name, vid, pid, product="", serial="", locked=False):
        quote = lambda text: urllib.parse.quote(text, safe="")
        return f"{'plug-locked' if locked else 'plug'} {name} {vid:04X} {pid:04X} {quote(product)} {quote(serial)}"

    def start(self, cwd="/"):
        self.proc = subprocess.Popen(program_command(self.exe, *self.devices), cwd=cwd, env=self.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=self.preexec)
        for stream, into in ((self.proc.stdout, self.lines), (self.proc.stderr, self.errors)):
            reader = threading.Thread(target=self._read, args=(stream, into), daemon=True)
            reader.start()
            self._readers.append(reader)
        return self

    def _read(self, stream, into):
        for raw in stream:
            with self._changed:
                into.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._changed.notify_all()

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def plug(self, name, vid, pid, product="", serial="", locked=False):
        self.send(self.plug_command(name, vid, pid, product, serial, locked))

    def unplug(self, name):
        self.send(f"unplug {name}")

    def report(self, name, data):
        self.send(f"report {name} " + " ".join(f"{b:02X}" for b in data))

    def wait_line(self, match, start=0, timeout=10.0):
        """The first line at index `start` or later that equals `match` (a
        text) or satisfies it (a function). Returns (index, line)."""
        test = match if callable(match) else (lambda line: line == match)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for i in range(start, len(self.lines)):
                    if test(self.lines[i]):
                        return i, self.lines[i]
                left = deadline - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and not any(r.is_alive() for r in self._readers)):
                    raise AssertionError(f"no line {match!r} after {start}: {self.lines[start:]!r}, "
                                         f"stderr {self.errors!r}")
                self._changed.wait(min(left, 0.2))

    def mark(self):
        """The index the next line will have."""
        with self._changed:
            return len(self.lines)

    def wait_ready(self, timeout=10.0):
        return self.wait_line("ready", timeout=timeout)

    def status(self):
        """(sensorStatus, moduleStatus) as the station holds them now."""
        start = self.mark()
        self.send("status")
        _, line = self.wait_line(lambda l: l.startswith("status "), start)
        sensor, module = line[len("status "):].split("\t")
        return sensor, module

    def outputs(self, name=None):
        """Every output report written so far, as bytes, to one device or any."""
        with self._changed:
            found = [line.split(" ") for line in self.lines if line.startswith("out ")]
        return [bytes(int(b, 16) for b in f[2:]) for f in found if name is None or f[1] == name]

    def features(self, name=None):
        """Every feature report sent so far, as bytes, to one device or any."""
        with self._changed:
            found = [line.split(" ") for line in self.lines if line.startswith("feature ")]
        return [bytes(int(b, 16) for b in f[2:]) for f in found if name is None or f[1] == name]

    def wait(self, timeout=10.0):
        if self.proc.stdin and not self.proc.stdin.closed:
            self.proc.stdin.close()
        self.proc.wait(timeout)
        for reader in self._readers:
            reader.join(timeout)
        self.proc.stdout.close()
        self.proc.stderr.close()
        self.stdout = "\n".join(self.lines).encode("utf-8")
        self.stderr = "\n".join(self.errors).encode("utf-8")
        return self.proc.returncode
