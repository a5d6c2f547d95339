import contextlib
import os
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest

from station import Station, default_entries, fetch, free_port, settings_bytes, wait_for

DEFAULT_SETTINGS = settings_bytes([
    "menu0=Текущие данные", "menu1=O программе...", "menu2=Выход",
    "WEB-ServerT Port=500", "WEB-ServerU Port=501",
    "img url=http://camera.local/webcam/path/image.jpg",
    "checkS=00000000", "checkU=00000000", "Twitter=0", "Twitter_login=", "Twitter_pass=",
    "FTP=0", "FTP_host=", "FTP_port=", "FTP_login=", "FTP_pass=",
])


class StartupTest(unittest.TestCase):
    def test_first_start_in_an_empty_folder_creates_the_default_settings(self):
        # Started from another working folder: the files still go beside the executable.
        with Station() as station:
            station.start(cwd="/tmp")
            deadline = time.monotonic() + 10
            while not os.path.exists(station.settings_path) and time.monotonic() < deadline:
                time.sleep(0.05)
            time.sleep(0.5)
            rc = station.stop()
            with open(station.settings_path, "rb") as f:
                self.assertEqual(f.read(), DEFAULT_SETTINGS)
            self.assertEqual(stat.S_IMODE(os.stat(station.settings_path).st_mode), 0o600)
            # Without the privilege for ports 500/501 the station ends at once,
            # also with exit code 0.
            self.assertEqual(rc, 0, station.stderr)

    def test_sigterm_ends_cleanly(self):
        with Station(default_entries(free_port(), free_port())) as station:
            station.start()
            time.sleep(1.5)
            self.assertIsNone(station.proc.poll(), station.proc.stderr)
            self.assertEqual(station.stop(), 0)

    def test_bad_channel_string_is_an_application_error_that_names_the_key(self):
        bad = default_entries(free_port(), free_port(), checkS="0000a000")
        missing = [line for line in default_entries(free_port(), free_port()) if not line.startswith("checkU=")]
        for entries, shown, key in ((bad, "a", "checkS"), (missing, "", "checkU")):
            with self.subTest(key=key), Station(entries) as station:
                self.assertEqual(station.start().wait(), 1)
                text = station.stderr.decode()
                self.assertIn("Exception ConvertError in module nembra", text)
                self.assertIn(f"'{shown}' is not a valid integer value.", text)
                self.assertIn(f"nembra: settings.ini: the value of {key} is wrong: "
                              f"'{shown}' is not a valid integer value\n", text)


def mapped_objects(pid):
    """The shared objects a process has mapped, by file name."""
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if ".so" in line.split()[-1]}


DESKTOP_OR_TLS = ("libQt6Gui", "libQt6Widgets", "libGL", "libfontconfig", "libfreetype", "libxcb",
                  "libcurl", "libssl", "libcrypto", "libgnutls", "nembra-desktop", "nembra-publish")


class CommandLineAndJournal(unittest.TestCase):
    def test_the_start_names_both_pages_and_arguments_are_checked(self):
        thermo, camera = free_port(), free_port()
        with Station(default_entries(thermo, camera)) as station:
            station.start().wait_port(camera)
            self.assertEqual(station.stop(), 0)
            first = station.stderr.decode().splitlines()[0]
            self.assertRegex(first, rf"^nembra: thermometer page http://[^/]+:{thermo}/, "
                                    rf"camera page http://[^/]+:{camera}/$")
        with Station(default_entries(thermo, camera) + ["WEB-Server Bind= 127.0.0.1"]) as station:
            station.start().wait_port(camera)
            self.assertEqual(station.stop(), 0)
            first = station.stderr.decode().splitlines()[0]
            self.assertEqual(first, f"nembra: thermometer page http://127.0.0.1:{thermo}/, "
                                    f"camera page http://127.0.0.1:{camera}/")
        with Station() as station:
            version = subprocess.run([station.exe, "--version"], capture_output=True, timeout=10)
            self.assertEqual((version.returncode, version.stdout.decode()[:7]), (0, "nembra "))
            wrong = subprocess.run([station.exe, "--port=1"], capture_output=True, timeout=10)
            self.assertEqual(wrong.returncode, 2)
            self.assertEqual(wrong.stderr.decode().count("\n"), 1)
            self.assertFalse(os.path.exists(station.settings_path), "nothing ran")


class Utf8Settings(unittest.TestCase):
    def test_a_file_saved_as_utf8_stays_utf8_through_a_camera_save(self):
        thermo, camera = free_port(), free_port()
        lines = default_entries(thermo, camera) + ["FTP_pass=p€🔑"]
        original = "".join(line + "\n" for line in lines).encode("utf-8")
        with Station() as station:
            with open(station.settings_path, "wb") as f:
                f.write(original)
            station.start().wait_port(camera)
            page = fetch(camera, b"GET /?ch2=1&sh2=1 HTTP/1.0\r\n\r\n")
            self.assertIn(b'name="ch2" value="1" checked>2', page)
            self.assertEqual(station.stop(), 0)
            saved = station.read_file("settings.ini").decode("utf-8")
            expected = [l.replace("checkS=00000000", "checkS=00100000").replace("checkU=00000000", "checkU=00100000")
                        for l in lines]
            self.assertEqual(saved, "".join(l + "\r\n" for l in expected))


class StateDirectory(unittest.TestCase):
    def test_the_service_folder_holds_the_files_and_the_program_folder_the_modules(self):
        thermo = free_port()
        with tempfile.TemporaryDirectory() as state, Station(env={"STATE_DIRECTORY": state}) as station:
            # A stale settings.ini beside the program is not the one read.
            with open(station.settings_path, "wb") as f:
                f.write(settings_bytes(default_entries(free_port(), free_port(), checkS="bad")))
            with open(os.path.join(state, "settings.ini"), "wb") as f:
                f.write(settings_bytes(default_entries(thermo, free_port(), FTP="1", FTP_host="127.0.0.1",
                                                       FTP_port=str(free_port()))))
            station.start().wait_port(thermo)
            self.assertIn("nembra-publish.so", mapped_objects(station.proc.pid))
            self.assertEqual(station.stop(), 0)
            self.assertFalse(os.path.exists(os.path.join(station.folder, "zpt.txt")))


class ServiceNotify(unittest.TestCase):
    """Started as a notify service: READY=1 once both pages are served,
    STOPPING=1 at the stop, and nothing from a start that failed."""

    def listener(self, stack):
        folder = stack.enter_context(tempfile.TemporaryDirectory())
        sock = stack.enter_context(socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM))
        sock.bind(os.path.join(folder, "notify"))
        sock.settimeout(15)
        return sock, {"NOTIFY_SOCKET": os.path.join(folder, "notify")}

    def test_ready_once_the_pages_answer_then_stopping(self):
        with contextlib.ExitStack() as stack:
            sock, env = self.listener(stack)
            thermo, camera = free_port(), free_port()
            station = stack.enter_context(Station(default_entries(thermo, camera), env=env))
            station.start()
            self.assertEqual(sock.recv(100), b"READY=1")
            for port in (thermo, camera):
                self.assertTrue(fetch(port).startswith(b"HTTP/1.0 200 OK\r\n"))
            station.proc.send_signal(signal.SIGTERM)
            self.assertEqual(sock.recv(100), b"STOPPING=1")
            self.assertEqual(station.wait(), 0)

    def test_a_start_that_fails_is_never_ready(self):
        with contextlib.ExitStack() as stack:
            sock, env = self.listener(stack)
            holder = stack.enter_context(socket.socket())
            holder.bind(("0.0.0.0", 0))
            holder.listen()
            entries = default_entries(holder.getsockname()[1], free_port())
            station = stack.enter_context(Station(entries, env=env))
            self.assertEqual(station.start().wait(), 0)
            sock.settimeout(0.5)
            with self.assertRaises(socket.timeout):
                sock.recv(100)


class OptionalModules(unittest.TestCase):
    """The desktop and publishing live in modules beside the executable,
    loaded only when they are wanted."""

    def running(self, station, thermo):
        station.start()
        station.wait_port(thermo)
        return mapped_objects(station.proc.pid)

    def test_headless_without_publishing_maps_no_desktop_and_no_tls(self):
        thermo = free_port()
        with Station(default_entries(thermo, free_port())) as station:
            objects = self.running(station, thermo)
            self.assertEqual([o for o in objects if o.startswith(DESKTOP_OR_TLS)], [])
            self.assertEqual(station.stop(), 0)

    def test_uploading_switched_on_loads_the_publishing_module(self):
        thermo = free_port()
        entries = default_entries(thermo, free_port(), FTP="1", FTP_host="127.0.0.1", FTP_port=str(free_port()))
        with Station(entries) as station:
            self.running(station, thermo)
            # Publishing starts once the ports are open: on a busy machine a moment later.
            objects = wait_for(lambda: (o := mapped_objects(station.proc.pid)) and "nembra-publish.so" in o and o, 10)
            self.assertTrue(objects, "nembra-publish.so never mapped")
            self.assertTrue(any(o.startswith("libcurl") for o in objects))
            self.assertNotIn("nembra-desktop.so", objects)
            self.assertEqual(station.stop(), 0)

    def test_a_missing_desktop_module_leaves_a_headless_station(self):
        thermo = free_port()
        # No X server answers on this display: had the module been there, the
        # station would have tried it.
        with Station(default_entries(thermo, free_port()), env={"DISPLAY": ":97"}) as station:
            os.remove(os.path.join(station.folder, "nembra-desktop.so"))
            self.running(station, thermo)
            self.assertEqual(station.stop(), 0)
            lines = station.stderr.decode().splitlines()
            told = [l for l in lines if l.startswith("nembra: running without the desktop: ")]
            self.assertEqual(len(told), 1, lines)
            self.assertIn("nembra-desktop.so", told[0])

    def test_a_missing_publishing_module_with_publishing_on_is_an_application_error(self):
        entries = default_entries(free_port(), free_port(), FTP="1")
        with Station(entries) as station:
            os.remove(os.path.join(station.folder, "nembra-publish.so"))
            self.assertEqual(station.start().wait(), 1)
            text = station.stderr.decode()
            self.assertIn("Exception FileError in module nembra", text)
            self.assertIn("nembra-publish.so", text)


if __name__ == "__main__":
    unittest.main()
