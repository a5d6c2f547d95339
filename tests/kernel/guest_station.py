"""Inside the guest: the real station on hidapi, from a folder in the shared
folder, and what its two pages show."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading

from station import default_entries, fetch, free_port, settings_bytes, wait_for

NOBODY = 65534

_THERMO_PAGE = re.compile("Показания термометра USB</b><br>(.*?)<h1>(-?[0-9]+)°</h1>", re.S)
_CAMERA_PAGE = re.compile("WEB- камеры:</b><br>&nbsp;(.*?)<br><br>&nbsp;<img", re.S)


def station_folder(share, build, entries):
    """A folder in the shared folder with the build's nembra, every module
    and plug-in beside it (the station loads them from its own folder) and
    settings.ini."""
    folder = tempfile.mkdtemp(prefix="station-", dir=share)
    for name in os.listdir(build):
        if name == "nembra" or name.endswith(".so"):
            shutil.copy2(os.path.join(build, name), folder)
    with open(os.path.join(folder, "settings.ini"), "wb") as f:
        f.write(settings_bytes(entries))
    return folder


def cpu_seconds(pid):
    """utime + stime of a process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class GuestStation:
    """The station with high ports and the given channel states, headless.
    `user`: run as that uid and gid, with no supplementary groups, instead of
    root. Use as a context manager."""

    def __init__(self, share, check_s="00000000", check_u="00000000", user=None):
        self.thermo_port, self.camera_port = free_port(), free_port()
        entries = default_entries(self.thermo_port, self.camera_port, checkS=check_s, checkU=check_u)
        self.folder = station_folder(share, os.environ["NEMBRA_BUILD"], entries)
        self.user = user
        self.proc = None
        self.errors = []  # standard error, line by line, while it runs
        self._reader = None

    def start(self):
        command = [os.path.join(self.folder, "nembra")]
        if self.user is not None:
            for path in [self.folder] + [os.path.join(self.folder, n) for n in os.listdir(self.folder)]:
                os.chown(path, self.user, self.user)
            command = ["/usr/bin/setpriv", f"--reuid={self.user}", f"--regid={self.user}", "--clear-groups",
                       "--inh-caps=-all", *command]
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.proc = subprocess.Popen(command, cwd="/", env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self._reader = threading.Thread(target=lambda: self.errors.extend(self.proc.stderr), daemon=True)
        self._reader.start()
        if not wait_for(self._listening, 60, 0.1):
            raise AssertionError(f"the ports never opened: {self.errors}")
        return self

    def _listening(self):
        """Both ports listen. Read from /proc, since even a bare connection to
        the camera port may count as a request (and switch the outputs)."""
        if self.proc.poll() is not None:
            raise AssertionError(f"station ended with {self.proc.returncode}: {self.errors}")
        listening = set()
        for table in ("/proc/net/tcp", "/proc/net/tcp6"):
            with open(table) as f:
                for row in f.readlines()[1:]:
                    local, state = row.split()[1], row.split()[3]
                    if state == "0A":  # LISTEN
                        listening.add(int(local.rsplit(":", 1)[1], 16))
        return {self.thermo_port, self.camera_port} <= listening

    def stop(self, timeout=30):
        """SIGTERM; the exit code."""
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout)
        self._reader.join(timeout)
        return self.proc.returncode

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def thermometer(self):
        """(status, reading) on the thermometer page."""
        found = _THERMO_PAGE.search(fetch(self.thermo_port, timeout=30).decode("cp1251"))
        return found.group(1), int(found.group(2))

    def camera(self, query=""):
        """The module status on the camera page. Every request, with or
        without a query, applies the channels, saves them and writes the
        outputs."""
        page = fetch(self.camera_port, f"GET /{query} HTTP/1.0\r\n\r\n".encode(), timeout=30)
        return _CAMERA_PAGE.search(page.decode("cp1251")).group(1)

    def reading_becomes(self, value, timeout=30):
        return wait_for(lambda: self.thermometer()[1] == value, timeout, interval=0.1)

    def rss_kb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))

    def hints(self):
        """The lines on standard error about devices that cannot be opened."""
        return [line.rstrip("\n") for line in list(self.errors) if "cannot open the" in line]
