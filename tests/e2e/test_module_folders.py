"""Every run-time module in every place the station's files may live: beside
the executable, in the service's STATE_DIRECTORY, and in a user's own state
folder when the program is installed under /usr (the package's per-user run).
The modules always come from the program's folder; in each place each one
loads and does its work: the desktop shows its icon window, publishing
uploads to a real FTP server, home automation connects to a real mosquitto,
and the history answers on its port."""

import contextlib
import os
import shutil
import subprocess
import tempfile
import unittest

from broker import Broker, Watcher
from fake_ftp import PASSWORD as FTP_PASSWORD, USER as FTP_USER, FakeFtp
from station import BUILD, Station, default_entries, fetch, free_port, settings_bytes, wait_for
from test_shell_x11 import XDesktop

MODULE_FILES = ("nembra-mqtt.so", "nembra-history.so")
UPLOAD_TIMEOUT = 75  # the first round comes after 30.1 s by the tick's count
INSTALLED = "/usr/src"  # a folder under /usr, replaced by a tmpfs in the station's own mount namespace


def can_mount_privately():
    if not shutil.which("unshare") or os.getuid() != 0:
        return False
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "mount", "-t", "tmpfs", "probe",
                            INSTALLED], capture_output=True)
    return probe.returncode == 0


class LaidOutStation(Station):
    """A station with every module beside it and its settings where `layout`
    puts the station's files."""

    def __init__(self, layout, entries, env):
        super().__init__(files=MODULE_FILES, env=env)
        self.layout = layout
        self.home = tempfile.mkdtemp(prefix="nembra-e2e-home-")
        if layout == "state directory":
            self.files = self.home
            self.env["STATE_DIRECTORY"] = self.home
        elif layout == "per-user":
            self.files = os.path.join(self.home, "nembra")
            self.env["XDG_STATE_HOME"] = self.home
            os.mkdir(self.files)
        else:
            self.files = self.folder
        with open(os.path.join(self.files, "settings.ini"), "wb") as f:
            f.write(settings_bytes(entries))

    def start(self, cwd="/"):
        argv = [self.exe]
        if self.layout == "per-user":
            # Installed under /usr, as the package installs it, in a mount
            # namespace of its own: the test writes nothing to the real /usr.
            argv = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                    f'mount -t tmpfs nembra-e2e {INSTALLED} && cp -a "$0"/. {INSTALLED}/ && exec {INSTALLED}/nembra',
                    self.folder]
        self.proc = subprocess.Popen(argv, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return self

    def mapped_modules(self):
        with open(f"/proc/{self.proc.pid}/maps") as f:
            return {line.split()[-1] for line in f if "/nembra-" in line and ".so" in line}

    def __exit__(self, *exc):
        super().__exit__(*exc)
        shutil.rmtree(self.home, ignore_errors=True)


@unittest.skipUnless(can_mount_privately(), "needs root and a private mount namespace (unshare)")
class EveryModuleInEveryLayout(unittest.TestCase):
    LAYOUTS = ("beside the executable", "state directory", "per-user")

    def test_each_module_loads_from_the_program_folder_and_works(self):
        with contextlib.ExitStack() as stack:
            desktop = stack.enter_context(XDesktop())
            broker = stack.enter_context(Broker())
            watcher = Watcher(broker.port)
            stack.callback(watcher.client.loop_stop)
            stations = {}
            for number, layout in enumerate(self.LAYOUTS):
                ftp = stack.enter_context(FakeFtp())
                ports = {"thermo": free_port(), "camera": free_port(), "history": free_port()}
                entries = default_entries(ports["thermo"], ports["camera"], ports["history"], FTP="1",
                                          FTP_host="127.0.0.1",
                                          FTP_port=str(ftp.port), FTP_login=FTP_USER, FTP_pass=FTP_PASSWORD)
                entries += ["MQTT=1", f"MQTT_host=127.0.0.1:{broker.port}", f"MQTT_topic=layout/{number}"]
                env = {**desktop.env, "QT_QPA_PLATFORM": "xcb"}
                station = stack.enter_context(LaidOutStation(layout, entries, env))
                stations[layout] = (station.start(), ftp, ports, number)

            for layout, (station, ftp, ports, number) in stations.items():
                with self.subTest(layout=layout):
                    station.wait_port(ports["history"], timeout=20)
                    # The port opens with the pages; the history answers once its module has started.
                    self.assertTrue(wait_for(lambda: fetch(ports["history"]).startswith(b"HTTP/1.0 200"), 20),
                                    "the history page")
                    watcher.wait(f"layout/{number}/availability", "online", timeout=20)
                    program = os.path.dirname(os.path.realpath(f"/proc/{station.proc.pid}/exe"))
                    self.assertEqual({os.path.dirname(m) for m in station.mapped_modules()}, {program})
                    self.assertEqual({os.path.basename(m) for m in station.mapped_modules()},
                                     {"nembra-desktop.so", "nembra-publish.so", "nembra-mqtt.so",
                                      "nembra-history.so"})
                    self.assertTrue(os.path.exists(os.path.join(station.files, "history.db")))

            # Each station's tray icon window, embedded by the tray host.
            self.assertTrue(wait_for(lambda: len(desktop.window_ids('"nembra"')) >= len(self.LAYOUTS), 15),
                            desktop.tree())
            wait_for(lambda: all(ftp.uploads for _, ftp, _, _ in stations.values()), UPLOAD_TIMEOUT, interval=0.5)
            for layout, (station, ftp, _, _) in stations.items():
                with self.subTest(layout=layout):
                    self.assertTrue(ftp.uploads, "no upload")
                    self.assertEqual(station.stop(), 0)
                    told = station.stderr.decode("utf-8", "replace")
                    self.assertNotIn("running without", told)
                    self.assertTrue(os.path.exists(os.path.join(station.files, "zpt.txt")))


if __name__ == "__main__":
    unittest.main()
