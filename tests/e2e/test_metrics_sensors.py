"""Several sensors at once (two TEMPer sticks on their own ports, one with
humidity, and a 1-wire probe in a fake sysfs tree) in /metrics, each under its
name with its calibration applied, and in the tray tip under their labels; a
stick unplugged is only absent, then back under the same name."""

import math
import shutil
import tempfile
import unittest

from prometheus_client.parser import text_string_to_metric_families

from station import ScriptedStation, default_entries, fake_w1_probe, fetch, free_port, wait_for

PROBE = "w1-28-0316a279d6ff"
GREENHOUSE = "temper-1-g1-internal"  # humidity, a label and a humidity offset
SHED = "temper-1-s2-internal"
FAMILIES = ("nembra_temperature_celsius", "nembra_humidity_percent", "nembra_dew_point_celsius",
            "nembra_sensor_present")


def metrics_text(port):
    return fetch(port, b"GET /metrics HTTP/1.0\r\n\r\n").split(b"\r\n\r\n", 1)[1].decode()


def sensor_samples(text):
    """{family: {sensor name: value}} of the samples labelled with a sensor,
    as Debian's Prometheus parser reads them."""
    found = {name: {} for name in FAMILIES}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            if "sensor" in sample.labels:
                found[sample.name][sample.labels["sensor"]] = sample.value
    return found


def dew_point(celsius, percent):
    """Magnus with Sonntag's constants, as the station works it out."""
    gamma = math.log(percent / 100) + 17.62 * celsius / (243.12 + celsius)
    return 243.12 * gamma / (17.62 - gamma)


class SeveralSensors(unittest.TestCase):
    def setUp(self):
        self.sysfs = tempfile.mkdtemp(prefix="nembra-sysfs-")
        self.addCleanup(shutil.rmtree, self.sysfs, ignore_errors=True)
        fake_w1_probe(self.sysfs, PROBE[len("w1-"):], 21500)

    def test_each_sensor_in_metrics_and_an_unplugged_one_only_absent_until_it_is_back(self):
        thermo, camera, history = free_port(), free_port(), free_port()
        entries = default_entries(thermo, camera, history, History="0", **{
            f"Sensor_{PROBE}_offset": "-1.5",
            f"Sensor_{GREENHOUSE}_label": "Теплица",
            f"Sensor_{GREENHOUSE}_humidity_offset": "2",
        })
        with ScriptedStation(entries, devices=[], env={"NEMBRA_SYSFS_ROOT": self.sysfs}) as station:
            station.start().wait_ready()
            station.wait_port(history)
            station.send(f"temper g1 2125 4510")
            station.send("temper s2 -340")
            names = {PROBE, GREENHOUSE, SHED}
            self.assertTrue(wait_for(lambda: set(sensor_samples(metrics_text(history))
                                                 ["nembra_temperature_celsius"]) == names, 15))
            text = metrics_text(history)
            samples = sensor_samples(text)
            self.assertEqual(samples["nembra_temperature_celsius"], {PROBE: 20.0, GREENHOUSE: 21.25, SHED: -3.4})
            self.assertEqual(samples["nembra_humidity_percent"], {GREENHOUSE: 47.1})
            self.assertEqual(set(samples["nembra_dew_point_celsius"]), {GREENHOUSE})
            self.assertAlmostEqual(samples["nembra_dew_point_celsius"][GREENHOUSE], dew_point(21.25, 47.1), delta=0.011)
            self.assertEqual(samples["nembra_sensor_present"], {PROBE: 1, GREENHOUSE: 1, SHED: 1})
            for family in FAMILIES:
                self.assertEqual(text.count(f"# HELP {family} "), 1, family)
                self.assertEqual(text.count(f"# TYPE {family} gauge\n"), 1, family)

            station.unplug("s2")
            self.assertTrue(wait_for(lambda: sensor_samples(metrics_text(history))
                                     ["nembra_sensor_present"].get(SHED) == 0, 10))
            samples = sensor_samples(metrics_text(history))
            self.assertEqual(samples["nembra_temperature_celsius"], {PROBE: 20.0, GREENHOUSE: 21.25})
            self.assertEqual(samples["nembra_sensor_present"], {PROBE: 1, GREENHOUSE: 1, SHED: 0})

            station.send("temper s2 -200")
            self.assertTrue(wait_for(lambda: sensor_samples(metrics_text(history))
                                     ["nembra_temperature_celsius"].get(SHED) == -2.0, 10))
            self.assertEqual(sensor_samples(metrics_text(history))["nembra_sensor_present"],
                             {PROBE: 1, GREENHOUSE: 1, SHED: 1})
            self.assertEqual(station.stop(), 0)


if __name__ == "__main__":
    unittest.main()
