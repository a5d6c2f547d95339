"""A private X11 desktop for the shell's end-to-end tests (a helper module, not
a test of its own): Xvfb on a display number it picks itself, trayer as the
XEmbed tray host at the top of the screen, optionally xcompmgr, and xdotool,
xwininfo and xwd to click, find windows and read pixels."""

import os
import re
import shutil
import signal
import subprocess
import tempfile

import harness
from harness import BUILD

IMPORT = "/usr/bin/import"  # ImageMagick; another "import" may come first on PATH


def wait_for(what, predicate, timeout=15.0, interval=0.05):
    """The harness's wait, failing the test with `what` on a timeout."""
    value = harness.wait_for(predicate, timeout, interval)
    if not value:
        raise AssertionError(f"timed out waiting for {what}")
    return value


class XDesktop:
    """Use as a context manager; everything it starts is stopped on exit."""

    def __init__(self, width=1024, height=768, compositor=False, tray=True):
        """tray: start trayer; without it the desktop has no tray host of its
        own (a test starts one)."""
        self.width, self.height = width, height
        self.compositor = compositor
        self.tray = None
        self.with_tray = tray
        self.procs = []
        self.env = None

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-br", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.__exit__()
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY")}
        self.env["DISPLAY"] = self.display
        self.env["QT_QPA_PLATFORM"] = "xcb"
        if self.with_tray:
            self.start_tray()
        if self.compositor:
            self.start_peer(["xcompmgr", "-n"])
        return self

    def start_tray(self):
        self.tray = self.start_peer(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                     "--height", "22", "--SetDockType", "true", "--expand", "true",
                                     "--transparent", "false"])
        wait_for("trayer", lambda: self.window_ids('"panel"'))

    def restart_tray(self):
        """The tray host goes and a new one comes, as when a panel restarts."""
        self.tray.terminate()
        self.tray.wait(10)
        wait_for("trayer to go", lambda: not self.window_ids('"panel"'))
        self.start_tray()

    def start_peer(self, argv):
        proc = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    def run(self, *argv, check=True):
        return subprocess.run(argv, env=self.env, capture_output=True, check=check).stdout

    # Windows -------------------------------------------------------------

    def tree(self):
        # A window that goes while xwininfo walks the tree makes it fail: ask again.
        for _ in range(5):
            out = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True)
            if out.returncode == 0:
                break
        out.check_returncode()
        return out.stdout.decode(errors="replace")

    def window_ids(self, name):
        """Ids of the windows whose name (or class) contains name."""
        ids = []
        for line in self.tree().splitlines():
            m = re.match(r"\s*(0x[0-9a-f]+) (.*?)(?::|\s) ", line)
            if m and name in line:
                ids.append(m.group(1))
        return ids

    def embedded_icon(self):
        """The station's icon window in the XEmbed tray (22 by 22), if it is
        there and mapped."""
        for window in self.window_ids('"nembra": ("nembra"'):
            info = self.info(window)
            if info and info["viewable"] and info["width"] == 22:
                return info
        return None

    def info(self, window):
        out = self.run("xwininfo", "-id", window, check=False).decode(errors="replace")
        fields = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(.*)$", out, re.M))
        if not fields:
            return None
        return {
            "x": int(fields["Absolute upper-left X"]), "y": int(fields["Absolute upper-left Y"]),
            "width": int(fields["Width"]), "height": int(fields["Height"]),
            "viewable": fields.get("Map State") == "IsViewable",
        }

    # Pixels --------------------------------------------------------------

    def screenshot(self):
        """The screen as rows of (r, g, b)."""
        rgb = self.run(IMPORT, "-window", "root", "-depth", "8", "rgb:-")
        assert len(rgb) == self.width * self.height * 3, len(rgb)
        return Screenshot(rgb, self.width, self.height)

    # Input ---------------------------------------------------------------

    def click(self, x, y, button=1, repeat=1):
        self.run("xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat),
                 "--delay", "80", str(button))

    def key(self, *keys):
        self.run("xdotool", "key", *keys)


class Screenshot:
    def __init__(self, rgb, width, height):
        self.rgb, self.width, self.height = rgb, width, height

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def block(self, x, y, w, h):
        return b"".join(self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                        for r in range(h))


def expected_icon(text, size=16):
    """The size by size icon picture of text as raw RGB (768 bytes at 16),
    rendered offscreen."""
    return subprocess.run([os.path.join(BUILD, "tests", "shell", "shell_icon_dump"), text, str(size)],
                          capture_output=True, check=True).stdout


def recording_plugin_into(folder, log):
    """Puts the recording test plug-in into folder as vx_tem.so; returns the
    environment entry that makes it write to log."""
    shutil.copy2(os.path.join(BUILD, "tests", "plugins", "vx_recording.so"), os.path.join(folder, "vx_tem.so"))
    return {"NEMBRA_TEST_PLUGIN_LOG": log}


def read_calls(log):
    try:
        with open(log) as f:
            return [tuple(int(v) for v in line.split()) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def temp_log():
    fd, path = tempfile.mkstemp(prefix="nembra-calls-", suffix=".log")
    os.close(fd)
    os.unlink(path)
    return path
