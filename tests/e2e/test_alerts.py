"""The evening frost warning and the morning report, end to end: a station
under the test clock, its readings from the scripted thermometer, the alert
engine deciding by the forecast table (no stored nights yet), the alert
channels' module posting to a fake push service and a webhook on loopback,
and MQTT telling Home Assistant through Debian's mosquitto.
What each channel sends in detail is tested in tests/alerts; the engine's
rules in tests/weather."""

import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness
from broker import Broker, Watcher
from harness import fetch, wait_for
from station import ScriptedStation, default_entries
from test_history import FAKETIME, FILL, MODULE, THERMOMETER, TestClock, ports, report_of

ALERTS = "nembra-alerts.so"
BASE = "test/alerts"


class AlertPeers:
    """The fake push service and webhook receiver, as a process of its own."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="nembra-alert-peers-")
        self.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(harness.__file__), "fake_alert_peers.py"), "--serve",
                                      self.folder], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        fields = dict(self.proc.stdout.readline().split(" ", 1) for _ in range(4))
        self.http_port = int(fields["HTTP_PORT"])

    def requests(self):
        """Every POST so far, in order: (request line, headers, body)."""
        paths = sorted(glob.glob(os.path.join(self.folder, "http-*.txt")),
                       key=lambda p: int(re.search(r"http-(\d+)\.txt$", p).group(1)))
        found = []
        for path in paths:
            # The request line, then the headers as the fake's http.server gives them, "\n" apart.
            with open(path, "rb") as f:
                line, _, rest = f.read().partition(b"\r\n")
            head, _, body = rest.partition(b"\n\n")
            headers = dict(h.split(": ", 1) for h in head.decode().split("\n") if h)
            found.append((line.decode(), headers, body))
        return found

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


@unittest.skipUnless(os.path.exists(FAKETIME), "libfaketime is not installed")
class EveningWarning(unittest.TestCase):
    def setUp(self):
        self.peers = AlertPeers()
        self.addCleanup(self.peers.close)
        self.folder = tempfile.mkdtemp(prefix="nembra-alerts-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.clock = TestClock(self.folder, "2024-10-10 12:59:50")
        thermo, camera, self.history_port = ports()
        history = self.history_port
        broker = Broker()
        broker.__enter__()
        self.addCleanup(broker.__exit__, None, None, None)
        self.watcher = Watcher(broker.port)
        self.addCleanup(self.watcher.__exit__, None, None, None)
        base = f"http://127.0.0.1:{self.peers.http_port}"
        self.entries = default_entries(thermo, camera, history, Alert_ntfy_url=f"{base}/frost",
                                       Alert_ntfy_token="tk_secret", Alert_webhook_url=f"{base}/hook", MQTT="1",
                                       MQTT_host=f"127.0.0.1:{broker.port}", MQTT_topic=BASE)

    def start(self, *extra, nights=0):
        """The station, with `nights` generated days of history before 2024-10-10."""
        self.station = ScriptedStation(self.entries + list(extra), devices=[THERMOMETER],
                                       files=(MODULE, ALERTS, "nembra-mqtt.so"), env=self.clock.env())
        if nights:
            subprocess.run([FILL, os.path.join(self.station.folder, "history.db"), str(nights), "2024-10-09"],
                           env={"TZ": "Europe/Kyiv"}, capture_output=True, check=True)
        self.station.start()
        self.addCleanup(self.station.stop)

    def feed(self, celsius):
        start = self.station.mark()
        self.station.report("thermo", report_of(celsius))
        self.station.wait_line(f"tray {celsius}°", start)

    def at(self, local_time, celsius):
        """Sets the clock, then a reading that the next refreshes see."""
        self.clock.set(f"2024-10-{local_time}")
        self.feed(celsius)
        self.station.wait_line(lambda line: line.startswith("tray "), self.station.mark())

    def posts(self, count):
        self.assertTrue(wait_for(lambda: len(self.peers.requests()) >= count, 15), self.peers.requests())
        return self.peers.requests()

    def test_the_frost_warning_goes_out_at_six_and_the_morning_judges_it(self):
        self.start()
        self.at("10 13:00:05", 10)  # the 13:00 capture
        self.at("10 17:59:30", 3)
        self.assertEqual(self.peers.requests(), [])
        self.at("10 18:00:05", 3)  # the table's band for 10 °C at 13:00 and 3 °C now: frost
        push, hook = sorted(self.posts(2), key=lambda r: r[0])
        self.assertEqual(push[0], "POST /frost HTTP/1.1", push)
        self.assertEqual(push[1].get("Title"), "Frost tonight", push)
        self.assertEqual(push[1]["Priority"], "4")
        self.assertEqual(push[1]["Tags"], "snowflake")
        self.assertEqual(push[1]["Authorization"], "Bearer tk_secret")
        self.assertTrue(push[2].decode().startswith("Now: 3.0 °C\nTable: заморозки"), push[2])
        event = json.loads(hook[2])
        self.assertEqual((event["kind"], event["title"], event["sensor"]), ("frost", "Frost tonight", ""))
        self.watcher.wait(f"{BASE}/frost_tonight", "ON")
        self.watcher.wait(f"{BASE}/frost_minimum", "unknown")  # no stored nights yet: the table decided
        _, payload, retained = self.watcher.wait(f"{BASE}/alert")
        self.assertEqual((json.loads(payload)["title"], retained), ("Frost tonight", False))
        configs = {t: p for _, t, p, _ in self.watcher.messages if t.endswith("/frost_tonight/config")}
        self.assertEqual([json.loads(p)["device_class"] for p in configs.values()], ["cold"])
        metrics = fetch(self.history_port, b"GET /metrics HTTP/1.0\r\n\r\n").decode()
        self.assertIn('nembra_alerts_total{channel="push",result="sent"} 1\n', metrics)
        self.assertIn('nembra_alerts_total{channel="webhook",result="sent"} 1\n', metrics)

        self.at("10 21:00:05", 3)  # the capture: the band stays, no update
        self.at("11 05:00:05", -1)
        self.at("11 08:00:05", 4)
        report = [r for r in self.posts(4) if r[0] == "POST /frost HTTP/1.1"][-1]
        self.assertEqual(report[1]["Title"], "Morning report")
        self.assertEqual(report[2].decode(), "Night's lowest: -1.0 °C\nThe frost warning was right.")
        self.assertEqual(len(self.peers.requests()), 4)
        self.assertNotIn("tk_secret", "\n".join(self.station.errors))


    def test_a_year_of_stored_nights_gives_the_fitted_minimum_and_its_error(self):
        # A limit above any night of the generated year: the fit's verdict is frost.
        self.start("Alert_frost_below=30", nights=365)
        self.at("10 18:00:05", 9)
        push = [r for r in self.posts(2) if r[0] == "POST /frost HTTP/1.1"][0]
        self.assertEqual(push[1]["Title"], "Frost tonight")
        fitted = re.match(r"Predicted night minimum: (-?\d+\.\d) °C \(± (\d+\.\d) °C over (\d+) nights\)\n"
                          r"Now: 9\.0 °C\n", push[2].decode())
        self.assertIsNotNone(fitted, push[2])
        self.assertEqual(int(fitted.group(3)), 365)  # the year's nights, the last one closed by the station
        self.assertLess(float(fitted.group(2)), 3.0)
        _, minimum, _ = self.watcher.wait(f"{BASE}/frost_minimum")
        self.assertAlmostEqual(float(minimum), float(fitted.group(1)), delta=0.05)

        # The history page tells the same minimum and error, and how the fit and the table did.
        page = fetch(self.history_port, b"GET / HTTP/1.0\r\n\r\n").decode()
        section = page[page.index('<section id="frost-forecast">'):]
        section = section[:section.index("</section>")]
        self.assertIn("<h2>Заморозки: прогноз по вечерам</h2>", section)
        self.assertIn(f"Минимум этой ночи по прогнозу: {fitted.group(1)}° (± {fitted.group(2)}°), заморозок ожидается.",
                      section)
        self.assertIn(f"Подгонка по {fitted.group(3)} ночам", section)
        rows = dict((m, (int(n), int(h), int(r))) for m, n, h, r in re.findall(
            r"<tr><td>([^<]+)</td><td>(\d+)</td><td>(\d+)</td><td>(\d+) %</td></tr>", section))
        self.assertEqual(set(rows), {"по вечерам (подгонка)", "по таблице 13:00/21:00"}, section)
        nights, hits, rate = rows["по вечерам (подгонка)"]
        self.assertEqual(nights, int(fitted.group(3)))
        self.assertEqual(rate, (hits * 200 + nights) // (2 * nights))
        self.assertGreater(rows["по таблице 13:00/21:00"][0], 0)


if __name__ == "__main__":
    unittest.main()
