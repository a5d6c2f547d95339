"""kill -9 in a loop while the camera page saves the channel states: after
every kill settings.ini is whole (every line, CR LF, nothing cut), holds the
states of a request that was sent at or after the last answered one (an
answered save is never lost), has mode 0600, and the station starts from it.

NEMBRA_SOAK=1 (make soak) runs at least 1,000 answered saves and 200 kills,
make test 150 saves and 40 kills."""

import os
import random
import signal
import socket
import stat
import threading
import time
import unittest

from station import Station, default_entries, free_port, settings_bytes

SAVES = 1000 if os.environ.get("NEMBRA_SOAK") else 150
KILLS = 200 if os.environ.get("NEMBRA_SOAK") else 40
MAX_SECONDS = 1200 if os.environ.get("NEMBRA_SOAK") else 240


def states(rng):
    return "".join(rng.choice("01") for _ in range(8)), "".join(rng.choice("01") for _ in range(8))


def query(check_s, check_u):
    return "&".join([f"ch{i}={v}" for i, v in enumerate(check_s)] + [f"sh{i}={v}" for i, v in enumerate(check_u)])


class Saver(threading.Thread):
    """Sends camera requests one after the other until stopped or the
    connection fails; notes what it sent and which were answered in full."""

    def __init__(self, port, rng):
        super().__init__(daemon=True)
        self.port, self.rng = port, rng
        self.sent = []         # (checkS, checkU) in order
        self.answered = 0      # how many of `sent`, from the first, were answered
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            check_s, check_u = states(self.rng)
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=5) as s:
                    self.sent.append((check_s, check_u))
                    s.sendall(f"GET /?{query(check_s, check_u)} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
                    page = b""
                    while chunk := s.recv(65536):
                        page += chunk
            except OSError:
                return
            if not page.endswith(b"</body></html>"):
                return
            self.answered = len(self.sent)


class KilledDuringSaves(unittest.TestCase):
    def test_settings_file_is_whole_after_every_kill(self):
        rng = random.Random(7)
        thermo, camera = free_port(), free_port()
        whole = {}  # (checkS, checkU) -> the bytes the file must have with them

        def expected(check_s, check_u):
            key = (check_s, check_u)
            if key not in whole:
                whole[key] = settings_bytes(default_entries(thermo, camera, checkS=check_s, checkU=check_u))
            return whole[key]

        last = ("00000000", "00000000")
        saves = kills = 0
        started = time.monotonic()
        with Station(default_entries(thermo, camera)) as station:
            os.chmod(station.settings_path, 0o600)  # as the station makes it
            while saves < SAVES or kills < KILLS:
                self.assertLess(time.monotonic() - started, MAX_SECONDS, f"{saves} saves in {kills} kills")
                station.start()
                station.wait_port(camera)  # the station read the file it left last time
                saver = Saver(camera, rng)
                saver.start()
                time.sleep(rng.uniform(0.01, 0.15))
                station.proc.send_signal(signal.SIGKILL)
                station.wait()
                saver.stopping.set()
                saver.join(10)
                kills += 1
                saves += saver.answered

                with open(station.settings_path, "rb") as f:
                    text = f.read()
                # The last answered request or one sent after it; before any
                # answer, also the states the run started with.
                allowed = saver.sent[max(saver.answered - 1, 0):] + ([last] if saver.answered == 0 else [])
                self.assertIn(text, [expected(*s) for s in allowed],
                              f"kill {kills}: {len(saver.sent)} sent, {saver.answered} answered")
                last = next(s for s in allowed if expected(*s) == text)
                self.assertEqual(stat.S_IMODE(os.stat(station.settings_path).st_mode), 0o600)
            station.start()
            station.wait_port(camera)
            self.assertEqual(station.stop(), 0)
        print(f"\n{saves} answered saves, {kills} kills, {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    unittest.main()
