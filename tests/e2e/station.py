"""Runs the real station in a folder of its own for end-to-end tests.

The settings live beside the executable, so every run gets a fresh temporary
folder with a copy of the binary (and of any plug-in the test names)."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

BUILD = os.environ.get("NEMBRA_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def settings_bytes(entries):
    """entries: a list of "name=value" texts (UTF-8 in the test), written as
    Windows-1251 lines with CR LF."""
    return b"".join(line.encode("cp1251") + b"\r\n" for line in entries)


def default_entries(thermo_port, camera_port, **overrides):
    values = {
        "menu0": "Текущие данные", "menu1": "O программе...", "menu2": "Выход",
        "WEB-ServerT Port": str(thermo_port), "WEB-ServerU Port": str(camera_port),
        "img url": "http://127.0.0.1/webcam/path/image.jpg",
        "checkS": "00000000", "checkU": "00000000",
        "Twitter": "0", "Twitter_login": "", "Twitter_pass": "",
        "FTP": "0", "FTP_host": "", "FTP_port": "", "FTP_login": "", "FTP_pass": "",
    }
    values.update(overrides)
    return [f"{k}={v}" for k, v in values.items()]


class Station:
    """One station process. Use as a context manager."""

    def __init__(self, entries=None, binary="nembra", files=(), env=None, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="nembra-e2e-")
        self.exe = os.path.join(self.folder, "nembra")
        shutil.copy2(os.path.join(BUILD, binary), self.exe)
        for name in files:
            shutil.copy2(os.path.join(BUILD, name), self.folder)
        if entries is not None:
            with open(self.settings_path, "wb") as f:
                f.write(settings_bytes(entries))
        self.env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env.update(env or {})
        self.proc = None
        self.stdout = None
        self.stderr = None

    @property
    def settings_path(self):
        return os.path.join(self.folder, "settings.ini")

    def read_file(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def start(self, cwd="/"):
        self.proc = subprocess.Popen([self.exe], cwd=cwd, env=self.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        return self

    def wait_port(self, port, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError(f"station ended with {self.proc.returncode}: {self.proc.stderr.read()!r}")
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                    return
            except OSError:
                time.sleep(0.05)
        raise AssertionError(f"port {port} never opened")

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
