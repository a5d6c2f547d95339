import os
import stat
import time
import unittest

from station import Station, default_entries, free_port, settings_bytes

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

    def test_bad_channel_string_is_an_application_error(self):
        with Station(default_entries(free_port(), free_port(), checkS="0000a000")) as station:
            self.assertEqual(station.start().wait(), 1)
            text = station.stderr.decode()
            self.assertIn("Exception ConvertError in module nembra", text)
            self.assertIn("'a' is not a valid integer value.", text)


if __name__ == "__main__":
    unittest.main()
