"""Every sensor on MQTT: the scripted station with two TEMPer sticks (one
with humidity) and a 1-wire probe in a fake sysfs tree, one with a label
and two with offsets, against Debian's mosquitto. Each sensor's entities
(parsed as JSON, field by field, beside today's), its states in hundredths,
and a sensor unplugged: unavailable, then back under the same ids."""

import json
import math
import shutil
import tempfile
import unittest

from broker import Broker, Watcher
from station import fake_w1_probe
from test_mqtt import BASE, PREFIX, mqtt_station

PROBE = "w1-28-0316a279d6ff"
INDOOR = "temper-1-in-internal"  # 21.25 °C, 45.50 % RH
OUTDOOR = "temper-1-out-internal"  # -12.50 °C read, +0.5 offset
LABEL = 'Теплица "юг"'  # Windows-1251 in settings.ini, UTF-8 on the broker
# (entity, device_class, unit) of each sensor quantity the station announces.
ENTITIES = {
    (PROBE, "temperature"): (LABEL, "temperature", "°C"),
    (INDOOR, "temperature"): (INDOOR, "temperature", "°C"),
    (INDOOR, "humidity"): (f"{INDOOR} humidity", "humidity", "%"),
    (INDOOR, "dew_point"): (f"{INDOOR} dew point", "temperature", "°C"),
    (OUTDOOR, "temperature"): (OUTDOOR, "temperature", "°C"),
}


def dew_point(celsius, percent):
    """Magnus with Sonntag's constants, as the station works it out."""
    gamma = math.log(percent / 100) + 17.62 * celsius / (243.12 + celsius)
    return 243.12 * gamma / (17.62 - gamma)


def object_id(name, quantity):
    return "sensor_" + name.replace("_", "_5f").replace(".", "_2e") + "_" + quantity


class SensorEntities(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sysfs = tempfile.mkdtemp(prefix="nembra-sysfs-")
        cls.addClassCleanup(shutil.rmtree, cls.sysfs, ignore_errors=True)
        cls.probe = fake_w1_probe(cls.sysfs, PROBE[len("w1-"):], 21500)
        cls.broker = Broker().__enter__()
        cls.addClassCleanup(cls.broker.__exit__, None, None, None)
        cls.watcher = Watcher(cls.broker.port).__enter__()
        cls.addClassCleanup(cls.watcher.__exit__, None, None, None)
        cls.station = mqtt_station(cls.broker.port, f"Sensor_{PROBE}_label={LABEL}", f"Sensor_{PROBE}_offset=-1.25",
                                   f"Sensor_{OUTDOOR}_offset=0,5", devices=[])
        cls.station.env["NEMBRA_SYSFS_ROOT"] = cls.sysfs
        cls.station.__enter__()
        cls.addClassCleanup(cls.station.__exit__, None, None, None)
        cls.station.start().wait_ready()
        cls.station.send("temper in 2125 4550")
        cls.station.send("temper out -1250")
        # Today's four sensors and the new ones.
        found = cls.watcher.wait_topics(f"{PREFIX}/sensor/", 4 + len(ENTITIES), timeout=15)
        cls.node = next(t for t in found if t.endswith("/temperature/config")).split("/")[2]
        cls.configs = {t: json.loads(p) for t, p in found.items() if "/sensor_" in t}

    def config(self, name, quantity):
        return self.configs[f"{PREFIX}/sensor/{self.node}/{object_id(name, quantity)}/config"]

    def test_one_entity_per_sensor_and_quantity_beside_todays(self):
        self.assertEqual(len(self.configs), len(ENTITIES), sorted(self.configs))
        todays = json.loads(self.watcher.latest()[f"{PREFIX}/sensor/{self.node}/temperature/config"])
        for (name, quantity), (entity, device_class, unit) in ENTITIES.items():
            with self.subTest(name=name, quantity=quantity):
                config = self.config(name, quantity)
                self.assertEqual(config["name"], entity)
                self.assertEqual(config["unique_id"], f"{self.node}_{object_id(name, quantity)}")
                self.assertEqual(config["state_topic"], f"{BASE}/sensor/{name}/{quantity}")
                self.assertEqual((config["device_class"], config["unit_of_measurement"], config["state_class"]),
                                 (device_class, unit, "measurement"))
                self.assertEqual(config["suggested_display_precision"], 1)
                self.assertEqual(config["device"], todays["device"])
                self.assertEqual(config["origin"], todays["origin"])
                self.assertEqual(config["availability_mode"], "all")
                self.assertEqual([(a["topic"], a["payload_available"], a["payload_not_available"])
                                  for a in config["availability"]],
                                 [(f"{BASE}/availability", "online", "offline"),
                                  (f"{BASE}/sensor/{name}/available", "online", "offline")])
                self.assertNotIn("availability_topic", config)
        ids = [c["unique_id"] for c in self.configs.values()]
        self.assertEqual(len(set(ids)), len(ids))

    def test_states_in_hundredths_retained_with_offsets_applied(self):
        expected = {(PROBE, "temperature"): "20.25", (INDOOR, "temperature"): "21.25",
                    (INDOOR, "humidity"): "45.5", (OUTDOOR, "temperature"): "-12"}
        for (name, quantity), payload in expected.items():
            with self.subTest(name=name, quantity=quantity):
                self.watcher.wait(f"{BASE}/sensor/{name}/{quantity}", payload)
                self.watcher.wait(f"{BASE}/sensor/{name}/available", "online")
        dew = float(self.watcher.wait(f"{BASE}/sensor/{INDOOR}/dew_point")[1])
        self.assertAlmostEqual(dew, dew_point(21.25, 45.5), delta=0.02)
        self.assertRegex(self.watcher.latest()[f"{BASE}/sensor/{INDOOR}/dew_point"], r"^-?\d+(\.\d{1,2})?$")
        # What a client that comes later finds: every state kept by the broker.
        with Watcher(self.broker.port, [f"{BASE}/sensor/#"]) as late:
            retained = late.wait_topics(f"{BASE}/sensor/", 4 + 3)
        # The unplug test may have run first and warmed the probe: its latest value.
        for topic in (f"{BASE}/sensor/{PROBE}/temperature", f"{BASE}/sensor/{INDOOR}/humidity"):
            self.assertEqual(retained[topic], self.watcher.latest()[topic], topic)

    def test_an_unplugged_sensor_is_unavailable_and_comes_back_under_the_same_ids(self):
        self.watcher.wait(f"{BASE}/sensor/{PROBE}/available", "online")
        start = self.watcher.mark()
        shutil.rmtree(self.probe)
        self.watcher.wait(f"{BASE}/sensor/{PROBE}/available", "offline", start=start, timeout=15)
        self.station.unplug("out")
        self.watcher.wait(f"{BASE}/sensor/{OUTDOOR}/available", "offline", start=start)
        gone = self.watcher.since(start)
        # The entities stay (unavailable): no config is emptied or sent again.
        self.assertEqual([t for _, t, _, _ in gone if t.startswith(PREFIX + "/")], [])
        self.assertEqual(self.watcher.latest()[f"{BASE}/sensor/{INDOOR}/available"], "online")

        back = self.watcher.mark()
        fake_w1_probe(self.sysfs, PROBE[len("w1-"):], 22000)
        self.station.send("temper out -1250")
        self.watcher.wait(f"{BASE}/sensor/{PROBE}/temperature", "20.75", start=back, timeout=15)
        self.watcher.wait(f"{BASE}/sensor/{PROBE}/available", "online", start=back)
        self.watcher.wait(f"{BASE}/sensor/{OUTDOOR}/available", "online", start=back)
        order = [t for _, t, _, _ in self.watcher.since(back)]
        self.assertLess(order.index(f"{BASE}/sensor/{PROBE}/temperature"),
                        order.index(f"{BASE}/sensor/{PROBE}/available"), "the value before online")
        self.assertEqual([t for t in order if t.startswith(PREFIX + "/")], [], "the same entities, no new ones")
        errors = "\n".join(self.station.errors)
        self.assertIn(f"nembra: lost sensor {PROBE} (1-wire)", errors)


class Reconnection(unittest.TestCase):
    def test_a_broker_restarted_gets_every_sensors_config_and_state_again(self):
        with Broker() as broker, mqtt_station(broker.port, devices=[]) as station:
            station.start().wait_ready()
            station.send("temper in 2125 4550")
            with Watcher(broker.port) as watcher:
                watcher.wait(f"{BASE}/sensor/{INDOOR}/dew_point")
            broker.kill()  # and with it every retained message
            broker.start()
            with Watcher(broker.port) as watcher:
                found = watcher.wait_topics(f"{PREFIX}/sensor/", 4 + 3, timeout=20)
                self.assertEqual(len([t for t in found if "/sensor_" in t]), 3, sorted(found))
                watcher.wait(f"{BASE}/sensor/{INDOOR}/humidity", "45.5")
                watcher.wait(f"{BASE}/sensor/{INDOOR}/available", "online")
            self.assertEqual(station.stop(), 0)


if __name__ == "__main__":
    unittest.main()
