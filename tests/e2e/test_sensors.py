"""A 1-wire probe in a fake sysfs tree, or a TEMPer stick on the scripted HID
bus, gives the headless station, without its own thermometer, its reading:
in whole degrees on the thermometer page and in /metrics, until it goes."""

import re
import shutil
import tempfile
import unittest

from prometheus_client.parser import text_string_to_metric_families

from station import ScriptedStation, Station, default_entries, fake_w1_probe, fetch, free_port, wait_for

PROBE = "28-0316a279d6ff"


def metrics(port):
    text = fetch(port, b"GET /metrics HTTP/1.0\r\n\r\n").split(b"\r\n\r\n", 1)[1].decode()
    return {s.name: s.value for family in text_string_to_metric_families(text) for s in family.samples
            if not s.labels}


def page_temperature(port):
    match = re.search(rb"<h1>(-?\d+)\xb0</h1>", fetch(port))
    return int(match.group(1)) if match else None


class OneWireProbe(unittest.TestCase):
    def setUp(self):
        self.sysfs = tempfile.mkdtemp(prefix="nembra-sysfs-")
        self.addCleanup(shutil.rmtree, self.sysfs, ignore_errors=True)
        # 21.500 °C: the page shows 22, halves away from zero.
        self.probe = fake_w1_probe(self.sysfs, PROBE, 21500)

    def test_the_probe_is_the_stations_reading_until_it_goes(self):
        thermo, camera, history = free_port(), free_port(), free_port()
        entries = default_entries(thermo, camera, history, History="0")
        with Station(entries, env={"NEMBRA_SYSFS_ROOT": self.sysfs}) as station:
            station.start()
            station.wait_port(thermo)
            station.wait_port(history)
            self.assertEqual(wait_for(lambda: page_temperature(thermo) == 22, 10), True)
            samples = metrics(history)
            self.assertEqual(samples["nembra_temperature_celsius"], 22)
            self.assertEqual(samples["nembra_sensor_present"], 1)

            shutil.rmtree(self.probe)
            # Lost after three failed rounds of 2 s.
            self.assertTrue(wait_for(lambda: metrics(history)["nembra_sensor_present"] == 0, 15))
            self.assertNotIn("nembra_temperature_celsius", metrics(history))
            self.assertEqual(page_temperature(thermo), 0)
            self.assertEqual(station.stop(), 0)
        errors = station.stderr.decode()
        self.assertIn(f"nembra: found sensor w1-{PROBE} (1-wire)\n", errors)
        self.assertIn(f"nembra: lost sensor w1-{PROBE} (1-wire): no longer listed\n", errors)



class TemperStick(unittest.TestCase):
    def test_the_stick_is_the_stations_reading_until_it_is_unplugged(self):
        thermo, camera, history = free_port(), free_port(), free_port()
        entries = default_entries(thermo, camera, history, History="0")
        with ScriptedStation(entries, devices=[]) as station:
            station.start().wait_ready()
            station.send("temper t1 -1250")  # -12.50 °C: the page shows -13, halves away from zero
            self.assertEqual(wait_for(lambda: page_temperature(thermo) == -13, 10), True)
            self.assertEqual(metrics(history)["nembra_temperature_celsius"], -13)
            station.send("temper t1 2349")
            self.assertEqual(wait_for(lambda: page_temperature(thermo) == 23, 10), True)

            station.unplug("t1")
            self.assertTrue(wait_for(lambda: metrics(history)["nembra_sensor_present"] == 0, 10))
            self.assertNotIn("nembra_temperature_celsius", metrics(history))
            self.assertEqual(station.stop(), 0)
        self.assertIn("nembra: found a TEMPer (1a86:e025, firmware TEMPerGold_V3.5) at scripted:t1:1, named temper-1-t1",
                      station.stderr.decode())


if __name__ == "__main__":
    unittest.main()
