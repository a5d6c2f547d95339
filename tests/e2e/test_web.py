"""The two web pages of the real station in headless Chromium, a web port
that is already taken, a history port that is not a port, and the history
port's error answers for bytes that are not UTF-8."""

import os
import select
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from station import BUILD, ScriptedStation, Station, default_entries, fetch, free_port

ARTIFACTS = os.path.join(BUILD, "tests", "artifacts")
SCRIPTED = os.path.join(BUILD, "nembra-scripted")


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=800,600", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class BrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.mkdtemp(prefix="nembra-chromium-")
        cls.browser = start_browser(cls.profile)
        cls.browser.set_page_load_timeout(30)
        os.makedirs(ARTIFACTS, exist_ok=True)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def wait_for(self, condition, timeout=20):
        return WebDriverWait(self.browser, timeout).until(lambda _: condition())

    def screenshot(self, name):
        self.browser.save_screenshot(os.path.join(ARTIFACTS, name))


class ThermometerPageTest(BrowserTest):
    def test_page_renders_and_the_unit_switches_to_fahrenheit(self):
        thermo, camera = free_port(), free_port()
        with Station(default_entries(thermo, camera)) as station:
            station.start().wait_port(thermo)
            self.browser.get(f"http://127.0.0.1:{thermo}/")
            self.assertEqual(self.browser.title, "USB-термометр | Украина, г.Вербовск, ольхи (р-н маг.Вереск)")
            self.assertEqual(self.browser.find_element(By.TAG_NAME, "h1").text, "0°")
            self.assertIn("датчик отсутствует", self.browser.find_element(By.TAG_NAME, "body").text)
            self.screenshot("thermometer-celsius.png")

            self.browser.find_element(By.CSS_SELECTOR, 'input[name="mode"][value="2"]').click()
            self.browser.find_element(By.CSS_SELECTOR, 'input[type="submit"]').click()
            self.wait_for(lambda: "mode=2" in self.browser.current_url)
            self.wait_for(lambda: self.browser.find_element(By.TAG_NAME, "h1").text == "32.0°")
            self.assertTrue(self.browser.find_element(
                By.CSS_SELECTOR, 'input[name="mode"][value="2"]').is_selected())
            self.screenshot("thermometer-fahrenheit.png")

            # The unit is the station's, not the browser's: a bare request now gets Fahrenheit too.
            self.assertIn("<h1>32.0\xb0</h1>".encode("latin-1"), fetch(thermo))
            self.assertEqual(station.stop(), 0)


class CameraPageTest(BrowserTest):
    def submit_channel_3_on_without_hold(self, camera):
        self.browser.get(f"http://127.0.0.1:{camera}/")
        self.assertEqual(self.browser.title, "Управление WEB- камерой USB.HID | Dunmere")
        self.browser.find_element(By.CSS_SELECTOR, 'input[name="ch3"][value="1"]').click()
        self.browser.find_element(By.CSS_SELECTOR, 'input[name="sh3"][value="0"]').click()
        self.browser.find_element(By.CSS_SELECTOR, 'input[type="submit"]').click()
        self.wait_for(lambda: "ch3=1" in self.browser.current_url)

    def test_the_form_switches_a_channel_and_saves_it(self):
        thermo, camera = free_port(), free_port()
        with Station(default_entries(thermo, camera)) as station:
            station.start().wait_port(camera)
            self.submit_channel_3_on_without_hold(camera)
            # Built right after the outputs were sent: channel 3 still shows on.
            self.assertTrue(self.browser.find_element(By.CSS_SELECTOR, 'input[name="ch3"][value="1"]').is_selected())
            self.assertTrue(self.browser.find_element(By.CSS_SELECTOR, 'input[name="sh3"][value="0"]').is_selected())
            self.screenshot("camera.png")
            settings = station.read_file("settings.ini")
            self.assertIn(b"\r\ncheckS=00010000\r\n", settings)
            self.assertIn(b"\r\ncheckU=00000000\r\n", settings)
            self.assertEqual(station.stop(), 0)

    @unittest.skipUnless(os.path.exists(SCRIPTED), "nembra-scripted is not built")
    def test_the_module_gets_the_channel_on_and_then_its_release(self):
        thermo, camera = free_port(), free_port()
        module = ScriptedStation.plug_command("module", 0x0207, 0x2010, "Varkel")
        with ScriptedStation(default_entries(thermo, camera), devices=[module]) as station:
            station.start().wait_ready()
            station.wait_port(camera)
            start = station.mark()
            self.submit_channel_3_on_without_hold(camera)
            self.assertIn("Varkel активен", self.browser.find_element(By.TAG_NAME, "body").text)
            on, _ = station.wait_line("out module 00 08", start)
            station.wait_line("out module 00 00", on + 1)  # the next tick releases it
            self.assertIn(b"\r\ncheckS=00010000\r\n", station.read_file("settings.ini"))
            self.assertEqual(station.stop(), 0)


@unittest.skipUnless(os.path.exists(SCRIPTED), "nembra-scripted is not built")
class ThermometerReadingTest(unittest.TestCase):
    def test_the_page_shows_the_thermometer_reading_and_status(self):
        thermo, camera = free_port(), free_port()
        sensor = ScriptedStation.plug_command("thermo", 0x0000, 0x0003, "Термометр")
        with ScriptedStation(default_entries(thermo, camera), devices=[sensor]) as station:
            station.start().wait_ready()
            start = station.mark()
            station.report("thermo", [0x00, 0x11, 0x01])  # -2 °C
            station.wait_line("tray -2°", start)
            celsius = fetch(thermo, b"GET /?mode=1 HTTP/1.0\r\n\r\n")
            self.assertIn("датчик активен<h1>-2°</h1>".encode("cp1251"), celsius)
            self.assertIn(b"<h1>28.4\xb0</h1>", fetch(thermo, b"GET /?mode=2 HTTP/1.0\r\n\r\n"))
            self.assertEqual(station.stop(), 0)


def read_stderr_line(station, prefix, timeout=20):
    """The next line on standard error that starts with `prefix`. Read from
    the descriptor itself: a buffered readline() may keep the line in its
    buffer, where select() no longer sees it."""
    fd = station.proc.stderr.fileno()
    deadline = time.monotonic() + timeout
    text = b""
    while True:
        for line in text.split(b"\n")[:-1]:
            if line.startswith(prefix.encode()):
                return line.decode()
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(fd, 65536) if ready else b""
        if not chunk:
            raise AssertionError(f"no line starting with {prefix!r} on standard error: {text!r}")
        text += chunk


class CameraSaveFailureTest(unittest.TestCase):
    def test_a_failed_save_is_reported_unanswered_and_the_states_stay(self):
        thermo, camera = free_port(), free_port()
        with Station(default_entries(thermo, camera)) as station:
            station.start().wait_port(camera)
            # One whole answer first: the station is past its start-up saves.
            fetch(camera)
            moved = station.folder + "-away"
            os.rename(station.folder, moved)  # settings.ini can no longer be written
            try:
                with socket.create_connection(("127.0.0.1", camera), timeout=10) as client:
                    client.sendall(b"GET /?ch3=1&sh3=1 HTTP/1.0\r\n\r\n")
                    read_stderr_line(station, "nembra: cannot create ")
                    # The report comes after the request was handled: no answer, still open.
                    client.setblocking(False)
                    with self.assertRaises(BlockingIOError):
                        client.recv(1)
                # The station goes on serving.
                self.assertIn(b"<h1>0\xb0</h1>", fetch(thermo))
            finally:
                os.rename(moved, station.folder)
            # The new states stayed in memory: the next request saves and shows them.
            page = fetch(camera)
            self.assertIn(b'name="ch3" value="1" checked>3', page)
            self.assertIn(b'name="sh3" value="1" checked>3', page)
            self.assertIn(b"\r\ncheckS=00010000\r\ncheckU=00010000\r\n", station.read_file("settings.ini"))
            self.assertEqual(station.stop(), 0)


class BindAddressTest(unittest.TestCase):
    def reachable(self, host, port):
        try:
            with socket.create_connection((host, port), timeout=2):
                return True
        except OSError:
            return False

    def test_the_pages_listen_only_where_they_are_told(self):
        # The history's page listens on the same address as the other two.
        for bind, other_reaches in (("", True), ("127.0.0.1", False)):
            thermo, camera, history = free_port(), free_port(), free_port()
            entries = default_entries(thermo, camera, history) + [f"WEB-Server Bind={bind}"]
            with self.subTest(bind=bind), Station(entries, files=("nembra-history.so",)) as station:
                station.start().wait_port(history)
                for port in (thermo, camera, history):
                    self.assertTrue(self.reachable("127.0.0.1", port))
                    self.assertEqual(self.reachable("127.0.0.2", port), other_reaches)
                self.assertEqual(station.stop(), 0)

    def test_an_address_that_is_none_stops_the_start_with_one_line(self):
        entries = default_entries(free_port(), free_port()) + ["WEB-Server Bind=10.0.0.300"]
        with Station(entries) as station:
            self.assertEqual(station.start().wait(), 0)
            self.assertEqual(station.stderr.decode(),
                             "nembra: not started: WEB-Server Bind: '10.0.0.300' is not an IPv4 address\n")


class TakenPortTest(unittest.TestCase):
    def test_a_taken_port_ends_start_up_with_one_line_and_exit_code_0(self):
        with socket.socket() as holder:
            holder.bind(("0.0.0.0", 0))
            holder.listen()
            taken = holder.getsockname()[1]
            for thermo, camera in ((taken, free_port()), (free_port(), taken)):
                with self.subTest(thermo=thermo, camera=camera), Station(default_entries(thermo, camera)) as station:
                    self.assertEqual(station.start().wait(), 0)
                    self.assertEqual(station.stderr.decode(),
                                     f"nembra: not started: cannot listen on port {taken}: "
                                     "The bound address is already in use\n")


def listening_ports(pid):
    """The TCP ports the process listens on, from its sockets' inodes."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    ports = set()
    with open(f"/proc/{pid}/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            if fields[3] == "0A" and fields[9] in inodes:
                ports.add(int(fields[1].split(":")[1], 16))
    return ports


class HistoryPortTest(unittest.TestCase):
    def test_a_value_that_is_not_a_port_keeps_the_history_port_closed_with_one_line(self):
        for value in ("-1", "70000", "http"):
            thermo, camera = free_port(), free_port()
            entries = default_entries(thermo, camera, history_port=value)
            with self.subTest(value=value), Station(entries) as station:
                station.start().wait_port(camera)
                self.assertTrue(fetch(thermo).startswith(b"HTTP/1.0 200 OK\r\n"))
                self.assertEqual(listening_ports(station.proc.pid), {thermo, camera})  # not 8502 either
                self.assertEqual(station.stop(), 0)
                lines = [line for line in station.stderr.decode().splitlines() if "history page" in line]
                self.assertEqual(lines, [f"nembra: no history page: WEB-ServerH Port={value} is not a port "
                                         "(1 to 65535; empty or 0: none)"])

    def test_a_400_that_echoes_bytes_that_are_not_utf8_is_still_utf8(self):
        thermo, camera, history = free_port(), free_port(), free_port()
        with Station(default_entries(thermo, camera, history)) as station:
            station.start().wait_port(history)
            for query, echoed in ((b"%FF%FE=1", "%FF%FE"), (b"a\xff\xfe=1", "a%FF%FE"),
                                  (b"%D0%B4%FF=1", "\u0434%FF")):
                with self.subTest(query=query):
                    answer = fetch(history, b"GET /metrics?" + query + b" HTTP/1.0\r\n\r\n")
                    head, _, body = answer.partition(b"\r\n\r\n")
                    self.assertTrue(head.startswith(b"HTTP/1.0 400 Bad Request\r\n"), head)
                    self.assertIn(b"Content-Type: text/plain; charset=utf-8", head)
                    self.assertEqual(body.decode("utf-8"), f"unknown parameter {echoed}\n")
            self.assertEqual(station.stop(), 0)


if __name__ == "__main__":
    unittest.main()
