"""The history of the real station: a scripted thermometer feeds readings
under a test clock (libfaketime reads the wall clock from a file the test
writes; the monotonic clock, and with it the tick, runs as usual), and the
history port gives back what was fed. A generated year of minute rows renders
in headless Chromium; faults of history.db leave the two pages byte-exact."""

import json
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time
import unittest

from prometheus_client.parser import text_string_to_metric_families
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

from station import BUILD, ScriptedStation, default_entries, fetch, free_port, wait_for

ARTIFACTS = os.path.join(BUILD, "tests", "artifacts")
FILL = os.path.join(BUILD, "nembra-history-fill")
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
MODULE = "nembra-history.so"
# The same limit as the other two servers'.
CONNECTION_LIMIT_S = 30
THERMOMETER = ScriptedStation.plug_command("thermo", 0x0000, 0x0003, "Термометр")
MODULE_DEVICE = ScriptedStation.plug_command("module", 0x0207, 0x2010, "Varkel")


class TestClock:
    """The station's wall clock, stopped at the time the test last set.
    Times are local to Europe/Kyiv, whose 2024-03-31 had 23 hours."""

    def __init__(self, folder, start):
        self.path = os.path.join(folder, "clock")
        self.set(start)

    def set(self, local_time):
        with open(self.path + ".new", "w") as f:
            f.write(local_time + "\n")
        os.replace(self.path + ".new", self.path)  # never read half written

    def env(self):
        env = {"LD_PRELOAD": FAKETIME, "FAKETIME_TIMESTAMP_FILE": self.path, "FAKETIME_NO_CACHE": "1",
               "FAKETIME_DONT_FAKE_MONOTONIC": "1", "TZ": "Europe/Kyiv"}
        if os.environ.get("NEMBRA_SANITIZER") == "asan":
            # libfaketime comes before the sanitizer's runtime, which only
            # wants to be first to intercept what libfaketime does not.
            env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        return env


def report_of(celsius):
    """The thermometer's input report for a whole temperature."""
    kelvin = celsius + 275
    return [0x00, kelvin & 0xFF, kelvin >> 8]


def body(answer):
    head, _, rest = answer.partition(b"\r\n\r\n")
    return head.decode(), rest


def get(port, target):
    return body(fetch(port, f"GET {target} HTTP/1.0\r\n\r\n".encode()))


class HistoryStation(ScriptedStation):
    """The scripted station with the history module and a history port."""

    def __init__(self, clock, ports, devices=(THERMOMETER,), extra=(), env=None, **kwargs):
        self.thermo, self.camera, self.history = ports
        entries = default_entries(self.thermo, self.camera, self.history, checkS="00100000", checkU="00100000")
        entries += list(extra)
        super().__init__(entries, devices=list(devices), files=(MODULE,), env={**clock.env(), **(env or {})},
                         **kwargs)

    def feed(self, *temperatures):
        """Reports one reading after another; returns once the tick showed the last."""
        start = self.mark()
        for celsius in temperatures:
            self.report("thermo", report_of(celsius))
        self.wait_line(f"tray {temperatures[-1]}°", start)
        # A refresh shows the reading it read last; one more and every report is in.
        self.wait_line(lambda line: line.startswith("tray "), self.mark())

    def lines_starting(self, prefix):
        return [line for line in self.errors if line.startswith(prefix)]


def ports():
    return free_port(), free_port(), free_port()


@unittest.skipUnless(os.path.exists(FAKETIME), "libfaketime is not installed")
class RecordedDay(unittest.TestCase):
    """One evening and night, fed minute by minute, with the 13:00 and 21:00
    captures and the clock change of 2024-03-31 (02:59 +02:00 is followed by
    04:00 +03:00)."""

    MINUTES = [  # (local clock, readings, the row in the export)
        ("2024-03-30 13:00:05", (5, 9, 7), "2024-03-30T13:00:00+02:00,5,9,7,3"),
        ("2024-03-30 13:01:05", (-1, 3), "2024-03-30T13:01:00+02:00,-1,3,3,2"),
        ("2024-03-30 21:00:05", (2, -3, 1), "2024-03-30T21:00:00+02:00,-3,2,1,3"),
        ("2024-03-30 21:01:05", (0,), "2024-03-30T21:01:00+02:00,0,0,0,1"),
        ("2024-03-31 02:30:05", (-4,), "2024-03-31T02:30:00+02:00,-4,-4,-4,1"),
        ("2024-03-31 08:59:05", (-2,), "2024-03-31T08:59:00+03:00,-2,-2,-2,1"),
        ("2024-03-31 09:00:05", (6,), "2024-03-31T09:00:00+03:00,6,6,6,1"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="nembra-history-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.clock = TestClock(cls.folder, "2024-03-30 12:59:58")
        cls.station = HistoryStation(cls.clock, ports(), devices=(THERMOMETER, MODULE_DEVICE))
        cls.addClassCleanup(cls.station.__exit__, None, None, None)
        cls.station.start().wait_ready()
        cls.station.wait_port(cls.station.history)
        for clock, readings, _ in cls.MINUTES:
            cls.clock.set(clock)
            cls.station.feed(*readings)
        cls.clock.set("2024-03-31 09:01:30")  # the last minute is over, and so is the night
        wait_for(lambda: get(cls.station.history, "/history.csv?from=2024-03-31")[1].count(b"\n") == 4, 10)

    def test_the_minute_rows_are_what_was_fed_in_csv_and_json(self):
        head, csv = get(self.station.history, "/history.csv?from=2024-03-30&to=2024-03-31")
        self.assertIn("Content-Type: text/csv; charset=utf-8", head)
        expected = ["time,min,max,last,count"] + [row for _, _, row in self.MINUTES]
        self.assertEqual(csv.decode().split("\r\n"), expected + [""])
        _, text = get(self.station.history, "/history.json?from=2024-03-30&to=2024-03-31")
        fields = ("min", "max", "last", "count")
        rows = [(r["time"], *(r[f] for f in fields)) for r in json.loads(text)["minutes"]]
        self.assertEqual(rows, [(t, *map(int, rest)) for t, *rest in (e.split(",") for e in expected[1:])])
        _, only_the_31st = get(self.station.history, "/history.csv?from=2024-03-31&to=2024-03-31")
        self.assertEqual(only_the_31st.decode().split("\r\n")[1:-1], expected[-3:])

    def test_the_day_keeps_its_captures_and_the_forecast_is_checked_against_the_night(self):
        _, text = get(self.station.history, "/history.json?daily=1&from=2024-03-30&to=2024-03-31")
        days = json.loads(text)["days"]
        # 13:00 7°, 21:00 1°: "frost very likely"; the night (21:00 to 09:00,
        # 11 hours that night) went down to -4 at 02:30; -2 at 08:59 and 6 at
        # 09:00 belong to the 31st only.
        self.assertEqual(days[0], {"date": "2024-03-30", "min": -3, "max": 9, "t13": 7, "t21": 1,
                                   "forecast": "заморозки весьма вероятны...", "frost_forecast": True,
                                   "night_min": -4, "verdict": "hit"})
        self.assertEqual(days[1], {"date": "2024-03-31", "min": -4, "max": 6, "t13": None, "t21": None,
                                   "forecast": None, "frost_forecast": None, "night_min": None, "verdict": None})
        _, csv = get(self.station.history, "/history.csv?daily=1&from=2024-03-30&to=2024-03-30")
        self.assertEqual(csv.decode().split("\r\n")[1], "2024-03-30,-3,9,7,1,\"заморозки весьма вероятны...\",1,-4,hit")
        _, page = get(self.station.history, "/")
        self.assertIn("оправдался в 1 из 1 ночи (100 %)".encode(), page)

    def test_the_page_shows_no_capture_of_today_before_it_is_taken_and_the_extremes_with_their_minutes(self):
        _, page = get(self.station.history, "/")
        text = page.decode()
        # 09:01 on the 31st: neither of the day's captures exists yet.
        self.assertIn("<h1>6 °C</h1>", text)
        self.assertIn("<p>Прогноз на ночь (13:00 —, 21:00 —): неизвестен</p>", text)
        self.assertIn("<tr><td>Сегодня</td><td>-4° <small>02:30</small></td><td>6° <small>09:00</small></td></tr>",
                      text)
        self.assertIn("<tr><td>7 дней</td><td>-4° <small>31.03 02:30</small></td>"
                      "<td>9° <small>30.03 13:00</small></td></tr>", text)
        self.assertIn("Самая высокая: <b>9°</b> 30.03.2024 13:00<br>Самая низкая: <b>-4°</b> 31.03.2024 02:30", text)
        self.assertIn("<td>март 2024</td><td>2</td><td>2</td>", text)
        _, fahrenheit = get(self.station.history, "/?mode=2")
        self.assertIn("<h1>42.8 °F</h1>", fahrenheit.decode())

    def test_metrics_parse_and_say_what_the_station_holds(self):
        head, text = get(self.station.history, "/metrics")
        self.assertIn("Content-Type: text/plain; version=0.0.4; charset=utf-8", head)
        samples = {}
        for family in text_string_to_metric_families(text.decode()):
            for s in family.samples:
                samples[(s.name, tuple(sorted(s.labels.items())))] = s.value
        self.assertEqual(samples[("nembra_temperature_celsius", ())], 6)
        self.assertEqual(samples[("nembra_sensor_present", ())], 1)
        self.assertEqual(samples[("nembra_module_present", ())], 1)
        for channel in range(8):
            labels = (("channel", str(channel)),)
            self.assertEqual(samples[("nembra_output_on", labels)], 1 if channel == 2 else 0)
            self.assertEqual(samples[("nembra_output_hold", labels)], 1 if channel == 2 else 0)
        for target in ("microblog", "ftp"):
            for result in ("ok", "failed"):
                self.assertEqual(samples[("nembra_publish_rounds_total", (("result", result), ("target", target)))],
                                 0)
        database = os.path.getsize(os.path.join(self.station.folder, "history.db"))
        self.assertGreaterEqual(samples[("nembra_history_database_bytes", ())], database)

    def test_bad_values_and_paths_get_short_errors(self):
        for target, status in (("/history.csv?from=2024-02-30", "400 Bad Request"), ("/nothing", "404 Not Found"),
                               ("/history.json?from=2024-01-01&to=2024-03-01", "400 Bad Request")):
            head, text = get(self.station.history, target)
            self.assertTrue(head.startswith(f"HTTP/1.0 {status}\r\n"), head)
            self.assertEqual(text.count(b"\n"), 1, text)


def start_browser(profile, phone):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-dev-shm-usage",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1280,900", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": {"width": 375, "height": 812, "pixelRatio": 2.0}})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


@unittest.skipUnless(os.path.exists(FAKETIME) and os.path.exists(FILL), "libfaketime or the fill tool is missing")
class YearOfMinutes(unittest.TestCase):
    """A history.db of 365 x 1,440 minute rows, made by the fill tool."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="nembra-history-year-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        clock = TestClock(cls.folder, "2024-12-31 21:30:00")
        cls.station = HistoryStation(clock, ports())
        cls.addClassCleanup(cls.station.__exit__, None, None, None)
        filled = subprocess.run([FILL, os.path.join(cls.station.folder, "history.db"), "365", "2024-12-31"],
                                env={"TZ": "Europe/Kyiv"}, capture_output=True, text=True, check=True)
        cls.rows = int(filled.stdout.split()[0])
        cls.station.start().wait_ready()
        cls.station.wait_port(cls.station.history)

    def test_the_page_renders_within_the_connection_limit(self):
        self.assertEqual(self.rows, 525600)
        started = time.monotonic()
        head, page = get(self.station.history, "/")
        took = time.monotonic() - started
        self.assertTrue(head.startswith("HTTP/1.0 200 OK"), head)
        self.assertLess(took, CONNECTION_LIMIT_S)
        self.assertEqual(page.count(b"<svg"), 4)
        self.assertNotIn("нет данных".encode(), page)
        self.assertTrue(page.endswith(b"</html>"))

    def test_a_year_has_tooltips_a_point_a_day_and_stays_small_in_either_unit(self):
        for target in ("/", "/?mode=2"):
            with self.subTest(target):
                _, page = get(self.station.history, target)
                self.assertLess(len(page), 400 * 1024)
                year = page[page.rindex(b"<svg"):]
                year = year[:year.index(b"</svg>")]
                # 2024-01-02 to 2024-12-31: the 365 local days up to today.
                self.assertEqual(year.count(b"<rect"), 365)
                self.assertIn("<title>31.12.2024: ".encode(), year)
                for section in (b'id="extremes"', b'id="records"', b'id="frost"', "Оправдался".encode()):
                    self.assertIn(section, page)

    def test_chromium_renders_the_page_at_desktop_and_phone_width_without_a_console_error(self):
        os.makedirs(ARTIFACTS, exist_ok=True)
        for phone in (False, True):
            with self.subTest(phone=phone):
                profile = tempfile.mkdtemp(prefix="nembra-chromium-")
                browser = start_browser(profile, phone)
                try:
                    browser.set_page_load_timeout(CONNECTION_LIMIT_S)
                    browser.get(f"http://127.0.0.1:{self.station.history}/")
                    self.assertEqual(browser.title, "История термометра")
                    charts = browser.execute_script(
                        "return [...document.querySelectorAll('svg')].map(s => s.getBoundingClientRect().width)")
                    width = browser.execute_script("return window.innerWidth")
                    self.assertEqual(len(charts), 4)
                    self.assertTrue(all(300 < w <= width for w in charts), (charts, width))
                    self.assertLessEqual(browser.execute_script("return document.documentElement.scrollWidth"),
                                         width, "nothing wider than the screen")
                    self.assertLessEqual(browser.execute_script("return document.body.scrollWidth"), width)
                    for section in ("extremes", "records"):
                        box = browser.execute_script(
                            f"const r = document.getElementById('{section}').getBoundingClientRect();"
                            "return [r.left, r.right, r.height]")
                        self.assertTrue(0 <= box[0] and box[1] <= width and box[2] > 40, (section, box, width))
                        self.assertTrue(browser.find_element("id", section).is_displayed(), section)
                    errors = [e for e in browser.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
                    self.assertEqual(errors, [])
                    height = browser.execute_script("return document.documentElement.scrollHeight")
                    if not phone:
                        browser.set_window_size(1280, height + 100)
                    browser.save_screenshot(os.path.join(ARTIFACTS, f"history-{'phone' if phone else 'desktop'}.png"))
                finally:
                    browser.quit()
                    shutil.rmtree(profile, ignore_errors=True)


@unittest.skipUnless(os.path.exists(FAKETIME), "libfaketime is not installed")
class GlitchedReport(unittest.TestCase):
    """A report whose bytes decode to two billion degrees (00 00 00 00 80)
    is shown as the station has it, but not recorded: the minute keeps its
    sound readings and the page stays small and quick."""

    def test_is_told_and_left_out_of_the_history_and_a_replug_shows_no_old_reading(self):
        with tempfile.TemporaryDirectory(prefix="nembra-history-glitch-") as folder:
            clock = TestClock(folder, "2024-03-30 12:00:05")
            with HistoryStation(clock, ports()) as station:
                station.start().wait_ready()
                station.wait_port(station.history)
                station.feed(5)
                station.report("thermo", [0x00, 0x00, 0x00, 0x00, 0x80])
                told = "nembra: history: a reading of 2147483373 °C is outside -100 to 150 °C and is not recorded"
                wait_for(lambda: told in station.errors, 10)
                station.feed(6)
                clock.set("2024-03-30 12:01:30")
                wait_for(lambda: get(station.history, "/history.csv?from=2024-03-30")[1].count(b"\n") == 2, 10)
                _, csv = get(station.history, "/history.csv?from=2024-03-30")
                self.assertEqual(csv.decode().split("\r\n")[1], "2024-03-30T12:00:00+02:00,5,6,6,2")
                head, page = get(station.history, "/")
                self.assertTrue(head.startswith("HTTP/1.0 200"), head)
                self.assertLess(len(page), 400_000)
                self.assertNotIn(b"2147483373", page.split(b"</header>", 1)[1])

                # Unplugged and plugged in again, the thermometer has no reading until it reports.
                station.unplug("thermo")
                wait_for(lambda: b"<h1>\xe2\x80\x94</h1>" in get(station.history, "/")[1], 10)
                station.send(THERMOMETER)
                station.wait_line(lambda line: line.startswith("tray "), station.mark())
                self.assertIn(b"<h1>\xe2\x80\x94</h1>", get(station.history, "/")[1])
                station.feed(7)
                self.assertIn(b"<h1>7 \xc2\xb0C</h1>", get(station.history, "/")[1])


@unittest.skipUnless(os.path.exists(FAKETIME), "libfaketime is not installed")
class Faults(unittest.TestCase):
    """Each fault of history.db gives one line on standard error; the two
    pages answer exactly as a station without the history does."""

    CLOCK = "2024-03-30 20:59:10"

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="nembra-history-faults-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.clock = TestClock(cls.folder, cls.CLOCK)
        # The same devices everywhere: the thermometer, which reads 0 until it reports.
        with HistoryStation(cls.clock, ports(), extra=["History=0"]) as reference:
            reference.start().wait_ready()
            reference.wait_port(reference.camera)
            cls.pages = cls.both_pages(reference)
            assert not os.path.exists(os.path.join(reference.folder, "history.db"))

    @staticmethod
    def both_pages(station):
        return fetch(station.thermo), fetch(station.camera)

    def assertPagesAsWithoutHistory(self, station):
        self.assertEqual(self.both_pages(station), self.pages)

    @staticmethod
    def read_only(folder):
        """The folder read-only for root too (a read-only bind mount); False
        where nothing can be mounted."""
        mounted = subprocess.run(["mount", "--bind", folder, folder], capture_output=True).returncode == 0
        return mounted and subprocess.run(["mount", "-o", "remount,bind,ro", folder],
                                          capture_output=True).returncode == 0

    def test_a_history_db_that_cannot_be_opened(self):
        def folder_in_its_place(folder):
            os.mkdir(os.path.join(folder, "history.db"))
            return True

        def fifo_in_its_place(folder):
            os.mkfifo(os.path.join(folder, "history.db"))  # opened for reading, it waits for a writer
            return True

        for name, make_fault in (("a folder in its place", folder_in_its_place), ("a FIFO in its place", fifo_in_its_place),
                                 ("a read-only folder", self.read_only)):
            with self.subTest(name), HistoryStation(self.clock, ports()) as station:
                if not make_fault(station.folder):
                    self.skipTest("no bind mount here")
                self.addCleanup(subprocess.run, ["umount", station.folder], capture_output=True)
                station.start().wait_ready()
                # The history joins at the end of the start-up, on a busy machine after "ready".
                wait_for(lambda: station.lines_starting("nembra: running without the history: "), 10)
                self.assertPagesAsWithoutHistory(station)
                told = station.lines_starting("nembra: running without the history: ")
                self.assertEqual(len(told), 1, station.errors)
                self.assertIn("history.db", told[0])
                # The port is the station's: /metrics answers, the history's paths do not.
                self.assertTrue(get(station.history, "/")[0].startswith("HTTP/1.0 404 Not Found"))
                self.assertTrue(get(station.history, "/metrics")[0].startswith("HTTP/1.0 200 OK"))
                self.assertEqual(station.stop(timeout=3), 0)
                self.assertFalse(os.path.isfile(os.path.join(station.folder, "history.db")))
                subprocess.run(["umount", station.folder], capture_output=True)  # before the folder goes

    def test_a_history_db_of_a_newer_version_is_told_once_and_left_as_it_was(self):
        with HistoryStation(self.clock, ports()) as station:
            path = os.path.join(station.folder, "history.db")
            with sqlite3.connect(path) as db:
                db.executescript("CREATE TABLE minutes(t INTEGER PRIMARY KEY, lo, hi, last, n);"
                                 "INSERT INTO minutes VALUES(60, 1, 1, 1, 1); PRAGMA user_version=7;")
            db.close()
            with open(path, "rb") as f:
                before = f.read()
            station.start().wait_ready()
            wait_for(lambda: station.lines_starting("nembra: running without the history: "), 10)
            self.assertPagesAsWithoutHistory(station)
            told = station.lines_starting("nembra: running without the history: ")
            self.assertEqual(len(told), 1, station.errors)
            self.assertIn("history.db was written by a newer version of the station (schema 7, this one knows up"
                          " to 1); it is left as it is", told[0])
            self.assertEqual(station.stop(timeout=3), 0)
            with open(path, "rb") as f:
                self.assertTrue(f.read() == before, "history.db was changed")
            self.assertFalse(os.path.exists(path + "-wal"))

    def test_without_the_history_the_port_still_serves_the_stations_metrics(self):
        with HistoryStation(self.clock, ports(), devices=(THERMOMETER, MODULE_DEVICE),
                            extra=["History=0"]) as station:
            station.start().wait_ready()
            station.wait_port(station.history)
            station.feed(-7)
            head, text = get(station.history, "/metrics")
            self.assertIn("Content-Type: text/plain; version=0.0.4; charset=utf-8", head)
            samples = {(s.name, tuple(sorted(s.labels.items()))): s.value
                       for family in text_string_to_metric_families(text.decode()) for s in family.samples}
            self.assertEqual(samples[("nembra_temperature_celsius", ())], -7)
            self.assertEqual(samples[("nembra_sensor_present", ())], 1)
            self.assertEqual(samples[("nembra_module_present", ())], 1)
            self.assertEqual(samples[("nembra_output_on", (("channel", "2"),))], 1)
            # ok and failed for each of the nine targets of the table, all off
            self.assertEqual(len([name for name, _ in samples if name == "nembra_publish_rounds_total"]), 18)
            self.assertNotIn(b"nembra_history_database_bytes", text)
            for path in ("/", "/history.csv", "/history.json?daily=1"):
                head, text = get(station.history, path)
                self.assertTrue(head.startswith("HTTP/1.0 404 Not Found\r\n"), (path, head))
                self.assertEqual(text, b"no such page\n")
            self.assertEqual(station.stop(), 0)
            self.assertFalse(os.path.exists(os.path.join(station.folder, "history.db")))

    def test_a_taken_history_port_gives_one_line_and_the_station_goes_on(self):
        with socket.socket() as holder:
            holder.bind(("0.0.0.0", 0))
            holder.listen()
            taken = holder.getsockname()[1]
            thermo, camera, _ = ports()
            with HistoryStation(self.clock, (thermo, camera, taken)) as station:
                station.start().wait_ready()
                self.assertPagesAsWithoutHistory(station)
                told = station.lines_starting("nembra: no history page: ")
                self.assertEqual(told, [f"nembra: no history page: cannot listen on port {taken}: "
                                        "The bound address is already in use"], station.errors)
                self.assertEqual(station.stop(), 0)

    def test_a_damaged_history_db_is_moved_aside_and_a_new_one_started(self):
        garbage = bytes(random.Random(7).randrange(256) for _ in range(40000))
        with HistoryStation(self.clock, ports()) as station:
            with open(os.path.join(station.folder, "history.db"), "wb") as f:
                f.write(garbage)
            station.start().wait_ready()
            station.wait_port(station.history)
            self.assertPagesAsWithoutHistory(station)
            told = station.lines_starting("nembra: history: ")
            self.assertEqual(len(told), 1, station.errors)
            aside = [n for n in os.listdir(station.folder) if n.startswith("history.db.damaged-")]
            self.assertEqual(len(aside), 1)
            self.assertIn(aside[0], told[0])
            self.assertEqual(station.read_file(aside[0]), garbage)
            station.feed(-5)
            self.clock.set("2024-03-30 21:00:10")
            self.assertTrue(wait_for(lambda: b"20:59:00+02:00,-5,-5,-5,1" in get(station.history, "/history.csv")[1],
                                     10))
            self.clock.set(self.CLOCK)
            self.assertEqual(station.stop(), 0)

    def test_a_full_disk_is_told_once_and_the_pages_go_on(self):
        volume = os.path.join(self.folder, "small")
        os.mkdir(volume)
        program = sum(os.path.getsize(os.path.join(BUILD, n)) for n in ("nembra-scripted", MODULE,
                                                                          "nembra-desktop.so", "nembra-publish.so"))
        if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={program + 128 * 1024}", "tmpfs", volume],
                          capture_output=True).returncode != 0:
            self.skipTest("no tmpfs can be mounted here")
        self.addCleanup(subprocess.run, ["umount", "-l", volume])
        try:
            with HistoryStation(self.clock, ports(), folder=volume) as station:
                station.start().wait_ready()
                station.wait_port(station.history)
                minute = 0
                while not station.lines_starting("nembra: history: ") and minute < 120:
                    station.report("thermo", report_of(minute % 40 - 20))  # into this minute or the next
                    minute += 1
                    self.clock.set(f"2024-03-{30 + (21 + minute // 60) // 24} {(21 + minute // 60) % 24:02}:"
                                   f"{minute % 60:02}:10")
                    wait_for(lambda: station.lines_starting("nembra: history: "), 1.2)
                told = station.lines_starting("nembra: history: ")
                self.assertEqual(len(told), 1, station.errors)
                self.assertIn("full", told[0])
                for _ in range(3):  # more minutes, no more lines
                    minute += 1
                    station.feed(minute % 9)
                    self.clock.set(f"2024-03-31 {minute // 60:02}:{minute % 60:02}:10")
                    time.sleep(1.2)
                self.assertEqual(len(station.lines_starting("nembra: history: ")), 1, station.errors)
                self.clock.set(self.CLOCK)
                station.feed(0)
                self.assertPagesAsWithoutHistory(station)
                self.assertTrue(get(station.history, "/metrics")[0].startswith("HTTP/1.0 200 OK"))
                self.assertEqual(station.stop(), 0)
        finally:
            self.clock.set(self.CLOCK)

    def test_kill_9_loses_at_most_the_current_minute(self):
        folder = os.path.join(self.folder, "killed")
        os.mkdir(folder)
        fed = {}
        port_set = ports()
        rng = random.Random(12)
        try:
            for minute in range(8):
                station = HistoryStation(self.clock, port_set, folder=folder)
                try:
                    self.clock.set(f"2024-03-30 22:{minute:02}:10")
                    station.start().wait_ready()
                    station.wait_port(station.history)
                    values = (minute, -minute, 2 * minute)
                    station.feed(*values)
                    fed[f"2024-03-30T22:{minute:02}:00+02:00"] = f"{-minute},{2 * minute},{2 * minute},3"
                    self.clock.set(f"2024-03-30 22:{minute + 1:02}:10")  # the minute is over: it is written now
                    if minute % 2 == 0:
                        time.sleep(rng.uniform(0, 1.2))  # mid-write, or before, or after
                    else:
                        self.assertTrue(wait_for(lambda: f"22:{minute:02}:00".encode()
                                                 in get(station.history, "/history.csv")[1], 10))
                finally:
                    if station.proc:
                        self.assertEqual(station.stop(signal.SIGKILL), -signal.SIGKILL)
            db = sqlite3.connect(os.path.join(folder, "history.db"))
            self.assertEqual(db.execute("PRAGMA integrity_check").fetchone(), ("ok",))
            db.close()
            station = HistoryStation(self.clock, port_set, folder=folder)
            self.clock.set("2024-03-30 23:00:10")
            station.start().wait_ready()
            station.wait_port(station.history)
            _, csv = get(station.history, "/history.csv")
            rows = dict(line.split(",", 1) for line in csv.decode().split("\r\n")[1:-1])
            self.assertEqual(station.stop(), 0)
            for time_text, row in fed.items():
                minute = int(time_text[14:16])
                if minute % 2 == 1:
                    self.assertEqual(rows.get(time_text), row, "a minute written before the kill was lost")
                else:
                    self.assertIn(rows.get(time_text), (None, row), "a minute written in part")
        finally:
            self.clock.set(self.CLOCK)
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
