"""settings.ini with the real program. Camera requests that change nothing
leave the file alone (same inode and modification time); a change is in the
file before the answer. A settings.ini that is a link stays one, with its
target updated. A FIFO as settings.ini ends the start with a clear error
instead of a wait; a NUL byte in the file is reported at start, and the
whole file is kept aside before the first save."""

import os
import stat
import unittest

from station import Station, default_entries, fetch, free_port, settings_bytes


def camera_page(port, query=""):
    target = f"/?{query}" if query else "/"
    page = fetch(port, f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
    assert page.endswith(b"</body></html>"), page[-100:]
    return page


def identity(path):
    st = os.stat(path)
    return st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns


def write_settings(path, data):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, 0o600)  # as the station makes it


class CameraSaves(unittest.TestCase):
    def test_only_a_change_is_written(self):
        thermo, camera = free_port(), free_port()
        with Station(default_entries(thermo, camera)) as station:
            os.chmod(station.settings_path, 0o600)
            station.start().wait_port(camera)
            loaded = identity(station.settings_path)
            for query in ("", "ch0=0&sh0=0", "ch7=0", ""):
                camera_page(camera, query)
            self.assertEqual(identity(station.settings_path), loaded)

            camera_page(camera, "ch3=1&sh3=1")
            self.assertEqual(station.read_file("settings.ini"),
                             settings_bytes(default_entries(thermo, camera, checkS="00010000", checkU="00010000")))
            saved = identity(station.settings_path)
            self.assertNotEqual(saved, loaded)
            camera_page(camera, "ch3=1")
            camera_page(camera)
            self.assertEqual(identity(station.settings_path), saved)
            self.assertEqual(stat.S_IMODE(os.stat(station.settings_path).st_mode), 0o600)
            self.assertEqual(station.stop(), 0)
            self.assertEqual([n for n in os.listdir(station.folder) if n.startswith("settings")], ["settings.ini"])

    def test_a_linked_settings_file_stays_a_link(self):
        thermo, camera = free_port(), free_port()
        with Station() as station:
            conf = os.path.join(station.folder, "conf")
            os.mkdir(conf)
            write_settings(os.path.join(conf, "station.ini"), settings_bytes(default_entries(thermo, camera)))
            os.symlink("conf/station.ini", station.settings_path)
            station.start().wait_port(camera)
            camera_page(camera, "ch1=1&sh1=1")
            self.assertEqual(os.readlink(station.settings_path), "conf/station.ini")
            self.assertEqual(station.read_file("conf/station.ini"),
                             settings_bytes(default_entries(thermo, camera, checkS="01000000", checkU="01000000")))
            self.assertEqual(stat.S_IMODE(os.stat(station.settings_path).st_mode), 0o600)
            self.assertEqual(os.listdir(conf), ["station.ini"])
            self.assertEqual(station.stop(), 0)


class StartUp(unittest.TestCase):
    def test_a_fifo_as_settings_file_is_a_clear_error(self):
        with Station() as station:
            os.mkfifo(station.settings_path, 0o600)
            station.start()
            self.assertEqual(station.wait(timeout=10), 1)
            text = station.stderr.decode()
            self.assertIn("Exception FileError", text)
            self.assertIn(f"{station.settings_path} is not a regular file", text)
            self.assertTrue(stat.S_ISFIFO(os.lstat(station.settings_path).st_mode))

    def test_a_nul_byte_is_reported_and_the_whole_file_kept_aside(self):
        thermo, camera = free_port(), free_port()
        original = settings_bytes(default_entries(thermo, camera)) + b"\0Twitter_host=127.0.0.1:1\r\n"
        with Station() as station:
            write_settings(station.settings_path, original)
            station.start().wait_port(camera)
            self.assertFalse(os.path.exists(station.settings_path + ".bak"))
            camera_page(camera, "ch2=1&sh2=1")
            self.assertEqual(station.read_file("settings.ini.bak"), original)
            self.assertEqual(station.read_file("settings.ini"),
                             settings_bytes(default_entries(thermo, camera, checkS="00100000", checkU="00100000")))
            self.assertEqual(station.stop(), 0)
            offset = original.index(b"\0")
            self.assertIn(f"nembra: {station.settings_path}: the text ends at a NUL byte at offset {offset}; "
                          "the rest is ignored\n", station.stderr.decode())


if __name__ == "__main__":
    unittest.main()
