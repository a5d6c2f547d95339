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
from test_shell_sni import SniSession
from test_shell_x11 import wait_for as wait_on_desktop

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


class TrayTipOfSeveralSensors(unittest.TestCase):
    """The tip as a StatusNotifierItem host reads it over D-Bus: the station's
    own thermometer is the shown one, a stick beside it adds its line."""

    def test_the_tip_adds_a_line_for_the_other_sensor_under_its_label(self):
        own = "Температура датчика = 25 °C"
        with SniSession(**{f"Sensor_{GREENHOUSE}_label": "Теплица"}) as s:
            s.station.report("thermo", [0x00, 0x2C, 0x01])  # 300 K: 25 °C
            s.station.wait_line("tray 25°")
            s.start_host()
            (name,) = wait_on_desktop("the icon's registration", lambda: s.items())
            self.assertEqual(s.tip(name), own)  # one sensor: the tip as it always was
            s.station.send("temper g1 2125 4549")
            wait_on_desktop("the stick's line", lambda: s.tip(name) == own + "\nТеплица: 21.3 °C, 45 %")
            # (Any device unplugged from the HID bus sets the shown reading to
            # 0 until the thermometer's next report: the first line is not ours.)
            s.station.unplug("g1")
            wait_on_desktop("the stick absent", lambda: s.tip(name).split("\n")[1:] == ["Теплица: отсутствует"])

if __name__ == "__main__":
    unittest.main()
