"""The history of several sensors in the real station: two TEMPer sticks on
the scripted HID bus, one with humidity, and a 1-wire probe in a fake sysfs
tree, with a label and offsets, recorded minute by minute under the test clock.
Each sensor's minutes come back in hundredths, the list names them all, the
page draws a chart for each, and a probe taken away leaves a gap in its
series and comes back under its own name."""

import json
import os
import shutil
import tempfile
import unittest

from station import fake_w1_probe, wait_for
from test_history import FAKETIME, HistoryStation, TestClock, get, ports

PROBE = "28-00000a1b2c3d"
PROBE_NAME = f"w1-{PROBE}"
STICK = "temper-1-t1-internal"  # with humidity


def sensors(port):
    return {s["name"]: s for s in json.loads(get(port, "/sensors.json")[1])["sensors"]}


def csv_rows(port, name):
    head, text = get(port, f"/history.csv?sensor={name}&from=2024-06-10")
    assert head.startswith("HTTP/1.0 200 OK"), head
    return [line.split(",") for line in text.decode().split("\r\n")[1:-1]]


@unittest.skipUnless(os.path.exists(FAKETIME), "libfaketime is not installed")
class ThreeSensors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="nembra-history-sensors-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.put_probe()
        cls.clock = TestClock(cls.folder, "2024-06-10 12:00:05")
        extra = [f"Sensor_{STICK}_label=Теплица & двор", f"Sensor_{STICK}_humidity_offset=2",
                 f"Sensor_{PROBE_NAME}_offset=-1.5"]
        cls.station = HistoryStation(cls.clock, ports(), devices=(), extra=extra,
                                     env={"NEMBRA_SYSFS_ROOT": cls.folder})
        cls.addClassCleanup(cls.station.__exit__, None, None, None)
        cls.station.start().wait_ready()
        cls.station.wait_port(cls.station.history)
        port = cls.station.history
        cls.station.send("temper t1 2125 4550")
        cls.station.send("temper t2 -350")
        names = {"temper-1-t1-internal", "temper-1-t2-internal", PROBE_NAME}
        assert wait_for(lambda: {n for n, s in sensors(port).items() if s["present"]} == names, 15), sensors(port)
        # 12:00 and 12:01 with all three; the probe goes during 12:01.
        cls.next_minute("12:01:05", lambda: len(csv_rows(port, PROBE_NAME)) == 1)
        shutil.rmtree(cls.probe)
        assert wait_for(lambda: not sensors(port)[PROBE_NAME]["present"], 15)
        cls.next_minute("12:02:05", lambda: len(csv_rows(port, PROBE_NAME)) == 2)
        cls.next_minute("12:03:05", lambda: len(csv_rows(port, "temper-1-t1-internal")) == 3)
        # Back during 12:03, under the same name.
        cls.put_probe()
        assert wait_for(lambda: sensors(port)[PROBE_NAME]["present"], 15)
        cls.next_minute("12:04:05", lambda: len(csv_rows(port, PROBE_NAME)) == 3)

    @classmethod
    def put_probe(cls):
        cls.probe = fake_w1_probe(cls.folder, PROBE, 21500)

    @classmethod
    def next_minute(cls, clock, written):
        cls.clock.set(f"2024-06-10 {clock}")
        assert wait_for(written, 10), f"nothing written by {clock}"

    def test_the_list_names_every_sensor_with_its_label(self):
        listed = sensors(self.station.history)
        # In the order found: the probe was there at the start.
        self.assertEqual(list(listed), [PROBE_NAME, "temper-1-t1-internal", "temper-1-t2-internal"])
        self.assertEqual(listed[STICK],
                         {"name": STICK, "label": "Теплица & двор", "present": True, "shown": listed[STICK]["shown"],
                          "quantities": ["temperature", "humidity", "dew_point"]})
        self.assertEqual(listed["temper-1-t2-internal"]["quantities"], ["temperature"])
        self.assertEqual(listed[PROBE_NAME]["label"], PROBE_NAME)
        self.assertEqual(sum(s["shown"] for s in listed.values()), 1)

    def test_each_sensors_minutes_are_its_own_in_hundredths_with_the_offset(self):
        port = self.station.history
        head, text = get(port, f"/history.csv?sensor={STICK}&from=2024-06-10")
        self.assertEqual(text.decode().split("\r\n")[0],
                         "time,min,max,last,count,humidity_min,humidity_max,humidity_last,"
                         "dew_point_min,dew_point_max,dew_point_last")
        stick = csv_rows(port, STICK)
        self.assertEqual([row[0] for row in stick[:2]], ["2024-06-10T12:00:00+03:00", "2024-06-10T12:01:00+03:00"])
        self.assertEqual([row[1:4] + row[5:8] for row in stick], [["21.25"] * 3 + ["47.5"] * 3] * 4)
        # The dew point of 21.25 °C at 47.5 %: about 9.7 °C.
        self.assertTrue(all(9.5 < float(value) < 10 for row in stick for value in row[8:11]), stick)
        self.assertEqual([row[1:4] for row in csv_rows(port, "temper-1-t2-internal")], [["-3.5"] * 3] * 4)
        # 21.500 °C less 1.5.
        self.assertEqual({tuple(row[1:4]) for row in csv_rows(port, PROBE_NAME)}, {("20", "20", "20")})
        _, text = get(port, "/history.json?sensor=temper-1-t2-internal&from=2024-06-10")
        minutes = json.loads(text)
        self.assertEqual((minutes["sensor"], minutes["minutes"][0]["min"]), ("temper-1-t2-internal", -3.5))
        head, text = get(port, "/history.csv?sensor=temper-1-t3-internal&from=2024-06-10")
        self.assertTrue(head.startswith("HTTP/1.0 404 Not Found"), head)
        self.assertEqual(text, b"no sensor named temper-1-t3-internal\n")

    def test_a_probe_taken_away_leaves_a_gap_and_comes_back_under_its_name(self):
        times = [row[0][11:16] for row in csv_rows(self.station.history, PROBE_NAME)]
        self.assertEqual(times, ["12:00", "12:01", "12:03"])
        self.assertIn(f"nembra: found sensor {PROBE_NAME} (1-wire)", self.station.errors)

    def test_the_page_draws_a_chart_for_each_sensor_below_what_it_had(self):
        _, page = get(self.station.history, "/")
        html = page.decode()
        footer = html.index("</footer>")
        for heading in ("<h2>Теплица &amp; двор</h2>", "<h2>temper-1-t2-internal</h2>", f"<h2>{PROBE_NAME}</h2>"):
            self.assertGreater(html.index(heading), footer, heading)
        self.assertEqual(html.count('<section class="sensor">'), 3)
        for chart in ("Температура", "Влажность", "Точка росы"):
            self.assertIn(f"<title>Теплица &amp; двор: {chart}, последние 24 часа</title>", html)
        self.assertEqual(html.count("Влажность, последние 24 часа</title>"), 1)


if __name__ == "__main__":
    unittest.main()
