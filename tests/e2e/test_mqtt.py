"""Home automation over MQTT: the scripted station (nembra-scripted with
nembra-mqtt.so beside it) against Debian's mosquitto on loopback, observed
with a paho client.

Discovery   the config messages, their ids and topics, the retained state,
            Home Assistant's "online".
DefaultTopic  the station's own name as the base topic.
Switching   readings and the outputs switched through the command topics,
            as the camera page's form would; bad payloads.
BrokerFaults  no module or a bad setting, broker killed and restarted, down
            at start, wrong password, TLS refused, the station's end.
IncomingLimit  a 64 MB command leaves the station's memory as it was; a
            broker that speaks only MQTT 3.1.1.
StalledBroker  a broker that accepts and never answers, and one stopped in
            the middle of a session: the tick, the release pulse, the tray
            text and SIGTERM go on as if nothing happened (measured as in
            test_fault.py)."""

import contextlib
import ctypes
import json
import os
import shutil
import signal
import tempfile
import threading
import time
import unittest

from broker import AcknowledgementHolder, Broker, OlderBroker, SilentListener, Watcher
from fake_certs import temporary_certs
from harness import peak_mb
from station import ScriptedStation, default_entries, fetch, free_port, wait_for
import test_fault  # its StalledNetwork only as a base: imported by name it would run here too
from test_fault import PULSE_BOUND, TimedStation

THERMO = (0x0000, 0x0003)
MODULE = (0x0207, 0x2010)
DEVICES = [ScriptedStation.plug_command("thermo", *THERMO, "Термометр", "T-1"),
           ScriptedStation.plug_command("module", *MODULE, "Varkel")]
BASE = "test/station"
PREFIX = "homeassistant"
CONFIGS = 4 + 16      # four sensors, eight outputs (buttons while not held) and eight hold flags
# The temperature's availability, two status texts, forecast, output and hold
# per channel; the temperature itself only once the thermometer reported.
STATES = 4 + 16
STOP_LIMIT = 1.0      # SIGTERM to exit, with the broker hanging
RETRIES_SEEN = 4.0    # by then a failing connection was tried at 0, 1 and 3 s


def mqtt_station(port, *extra, topic=BASE, host="127.0.0.1", devices=DEVICES, module=True):
    """A TimedStation with MQTT on; extra: more settings lines."""
    camera = free_port()
    entries = default_entries(free_port(), camera) + ["MQTT=1", f"MQTT_host={host}:{port}"]
    entries += [f"MQTT_topic={topic}"] if topic else []
    station = TimedStation(entries + list(extra), devices=devices, files=("nembra-mqtt.so",) if module else ())
    station.camera_port = camera
    return station


def mqtt_lines(station):
    return [line for line in station.errors if line.startswith("nembra: MQTT:")]


def settings_of(station):
    return dict(line.split(b"=", 1) for line in station.read_file("settings.ini").split(b"\r\n") if b"=" in line)


def start_connected(cls):
    """A broker, a watcher on it and a started station that has published
    its first round and found its module, as class attributes; closed with
    the class."""
    stack = contextlib.ExitStack()
    cls.addClassCleanup(stack.close)
    cls.broker = stack.enter_context(Broker())
    cls.watcher = stack.enter_context(Watcher(cls.broker.port))
    cls.station = stack.enter_context(mqtt_station(cls.broker.port)).start()
    cls.station.wait_ready()
    cls.watcher.wait(f"{BASE}/hold/7", "OFF")  # the last state of the first round
    # On a busy machine the first round may come before the devices were
    # found; a command then has no module to switch.
    cls.watcher.wait(f"{BASE}/thermometer_status", "датчик активен")
    cls.watcher.wait(f"{BASE}/module_status", "Varkel активен")


class Discovery(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_connected(cls)
        # An empty config removes an entity: the other kind of each output's.
        cls.configs = {t: json.loads(p) for t, p in cls.watcher.latest().items() if t.startswith(PREFIX + "/") and p}

    # The keys each platform requires, and every key used (full names, as
    # Home Assistant's discovery documents them): a misspelt key is dropped
    # or refuses the whole config there.
    REQUIRED = {"sensor": {"state_topic"}, "switch": {"command_topic"}, "button": {"command_topic"}}
    COMMON = {"name", "unique_id", "availability_topic", "payload_available", "payload_not_available",
              "availability", "availability_mode", "qos", "device", "origin", "entity_category"}
    KNOWN = {"sensor": COMMON | {"state_topic", "device_class", "unit_of_measurement", "state_class",
                                 "expire_after", "value_template"},
             "switch": COMMON | {"state_topic", "command_topic", "payload_on", "payload_off", "state_on", "state_off"},
             "button": COMMON | {"command_topic", "payload_press"}}
    DEVICE_KEYS = {"identifiers", "name", "manufacturer", "model", "sw_version", "configuration_url"}
    ORIGIN_KEYS = {"name", "sw_version", "support_url"}

    def test_every_config_parses_with_the_fields_discovery_needs(self):
        self.assertEqual(len(self.configs), CONFIGS, sorted(self.configs))
        devices = []
        for topic, config in self.configs.items():
            with self.subTest(topic):
                component, node, object_id = topic.split("/")[1:4]
                self.assertIn(component, self.REQUIRED)
                self.assertRegex(object_id, "^[a-z0-9_]+$")
                self.assertLessEqual(self.REQUIRED[component], set(config))
                self.assertLessEqual(set(config), self.KNOWN[component])
                # One of the two forms, never both.
                self.assertNotEqual("availability" in config, "availability_topic" in config)
                entries = config.get("availability") or [config]
                self.assertEqual(entries[0].get("topic", config.get("availability_topic")), f"{BASE}/availability")
                for entry in entries:
                    self.assertEqual((entry["payload_available"], entry["payload_not_available"]),
                                     ("online", "offline"))
                self.assertTrue(config["name"])
                self.assertTrue(config["unique_id"].startswith(node))
                self.assertLessEqual(set(config["device"]), self.DEVICE_KEYS)
                self.assertEqual(config["origin"]["name"], "nembra")
                self.assertLessEqual(set(config["origin"]), self.ORIGIN_KEYS)
                devices.append(json.dumps(config["device"], sort_keys=True))
                if component == "switch":
                    self.assertEqual(config["command_topic"], config["state_topic"] + "/set")
        device = json.loads(devices[0])
        self.assertEqual(set(devices), {devices[0]}, "one device block shared by every entity")
        self.assertEqual(device["identifiers"], [node])
        for key in ("name", "manufacturer", "model", "sw_version"):
            self.assertTrue(device[key], key)
        # The address the start line prints for the thermometer page.
        self.assertIn(f"thermometer page {device['configuration_url']},", "\n".join(self.station.errors))
        temperature = self.configs[f"{PREFIX}/sensor/{node}/temperature/config"]
        self.assertEqual((temperature["device_class"], temperature["unit_of_measurement"], temperature["state_class"]),
                         ("temperature", "°C", "measurement"))
        self.assertEqual([a["topic"] for a in temperature["availability"]],
                         [f"{BASE}/availability", f"{BASE}/temperature/available"])
        self.assertEqual(temperature["availability_mode"], "all")
        self.assertGreaterEqual(temperature["expire_after"], 120)
        for name in ("thermometer_status", "module_status"):
            self.assertEqual(self.configs[f"{PREFIX}/sensor/{node}/{name}/config"]["entity_category"], "diagnostic")

    def test_outputs_not_held_are_buttons_and_become_switches_when_held(self):
        node = next(iter(self.configs)).split("/")[2]
        button, switch = (f"{PREFIX}/{kind}/{node}/{name}/config" for kind, name in
                          (("button", "pulse_6"), ("switch", "output_6")))
        self.assertEqual(self.configs[button]["command_topic"], f"{BASE}/output/6/set")
        self.assertEqual(self.configs[button]["payload_press"], "ON")
        self.assertNotIn(switch, self.configs)
        start = self.watcher.mark()
        self.watcher.publish(f"{BASE}/hold/6/set", "ON")
        self.watcher.wait(switch, start=start)
        self.watcher.wait(button, "", start=start)
        self.assertEqual(json.loads(self.watcher.latest()[switch])["unique_id"], f"{node}_output_6")
        start = self.watcher.mark()
        self.watcher.publish(f"{BASE}/hold/6/set", "OFF")
        self.watcher.wait(button, start=start)
        self.watcher.wait(switch, "", start=start)
        with Watcher(self.broker.port, [f"{PREFIX}/#"]) as late:  # what a restarted Home Assistant finds
            late.wait_topics(PREFIX + "/", CONFIGS)
            time.sleep(0.5)
            retained = {t for _, t, p, r in late.since(0) if r and p}
        self.assertIn(button, retained)
        self.assertNotIn(switch, retained)

    def test_no_temperature_and_an_unknown_forecast_before_readings_and_captures(self):
        with Broker() as broker, Watcher(broker.port) as watcher, mqtt_station(broker.port) as station:
            station.start()
            watcher.wait(f"{BASE}/hold/7", "OFF")
            watcher.wait(f"{BASE}/thermometer_status", "датчик активен")
            self.assertEqual(watcher.latest()[f"{BASE}/temperature/available"], "offline")
            self.assertNotIn(f"{BASE}/temperature", watcher.latest())
            self.assertEqual(watcher.latest()[f"{BASE}/forecast"], "unknown")
            start = watcher.mark()
            station.report("thermo", [0x00, 0x2C, 0x01])
            watcher.wait(f"{BASE}/temperature/available", "online", start=start)
            order = [t for _, t, _, _ in watcher.since(start)]
            self.assertLess(order.index(f"{BASE}/temperature"), order.index(f"{BASE}/temperature/available"),
                            "the value before online, so that no stale value shows")
            self.assertEqual(station.stop(), 0)

    def test_unique_ids_are_unique_and_every_state_topic_is_published(self):
        ids = [c["unique_id"] for c in self.configs.values()]
        self.assertEqual(len(set(ids)), CONFIGS, ids)
        published = self.watcher.latest()
        # A button has no state; the temperature waits for the thermometer's first report.
        stateful = [c for c in self.configs.values() if "state_topic" in c and c["name"] != "Temperature"]
        for config in stateful:
            self.assertIn(config["state_topic"], published, config["name"])
        states = {c["state_topic"]: published[c["state_topic"]] for c in stateful}
        self.assertEqual(states[f"{BASE}/thermometer_status"], "датчик активен")
        self.assertEqual(states[f"{BASE}/module_status"], "Varkel активен")
        self.assertEqual(published[f"{BASE}/output/3"], "OFF")
        self.assertEqual(published[f"{BASE}/temperature/available"], "offline", "no report yet")

    def test_the_command_topic_of_a_config_switches_its_output(self):
        config = next(c for c in self.configs.values() if c["name"] == "Output 4")
        start = self.station.mark()
        self.watcher.publish(config["command_topic"], "ON")
        on, _ = self.station.wait_line("out module 00 10", start)
        self.station.wait_line("out module 00 00", on + 1)

    def test_a_late_subscriber_gets_the_retained_state(self):
        with Watcher(self.broker.port, [f"{BASE}/#"]) as late:
            late.wait_topics(BASE + "/", 1 + STATES)
            retained = {t: p for _, t, p, r in late.since(0) if r}
        self.assertEqual(len(retained), 1 + STATES, sorted(retained))
        self.assertEqual(retained[f"{BASE}/availability"], "online")
        self.assertEqual(retained[f"{BASE}/module_status"], "Varkel активен")

    def test_home_assistant_online_brings_the_configs_and_states_again(self):
        start = self.watcher.mark()
        self.watcher.publish(f"{PREFIX}/status", "online")
        self.watcher.wait(f"{BASE}/hold/7", start=start)
        again = {t for _, t, _, _ in self.watcher.since(start)}
        self.assertLessEqual(set(self.configs), again)
        self.assertIn(f"{BASE}/temperature/available", again)
        self.assertIn(f"{BASE}/output/0", again)


class DefaultTopic(unittest.TestCase):
    def test_each_station_has_a_stable_name_of_its_own(self):
        with Broker() as broker, Watcher(broker.port, ["+/availability"]) as watcher:
            names = []
            with mqtt_station(broker.port, topic="") as first, mqtt_station(broker.port, topic="") as second:
                for station in (first, second, first):
                    start = watcher.mark()
                    station.start()
                    i, _, _ = watcher.wait(None, "online", start=start)
                    names.append(watcher.since(i)[0][1].split("/")[0])
                    self.assertEqual(station.stop(), 0)
        self.assertRegex(names[0], "^nembra_[0-9a-f]{12}$")
        self.assertNotEqual(names[0], names[1])
        self.assertEqual(names[0], names[2])


_libc = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNS, MS_BIND, MS_REC, MS_PRIVATE = 0x20000, 0x1000, 0x4000, 0x40000
TAKEOVER_WINDOW = 45.0  # seconds two clones share a broker


def cloned(station, place):
    """Runs `station` with its folder seen at `place` in a mount namespace of
    its own: on one machine, two stations so started are clones of one system
    image (the same /etc/machine-id, the same folder)."""
    def enter():
        if (_libc.unshare(CLONE_NEWNS) != 0 or _libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None) != 0
                or _libc.mount(station.folder.encode(), place.encode(), None, MS_BIND, None) != 0):
            raise OSError(ctypes.get_errno(), "cannot bind the station's folder")
    station.preexec = enter
    station.exe = os.path.join(place, "nembra")
    return station


class ClonedImages(unittest.TestCase):
    def setUp(self):
        self.place = tempfile.mkdtemp(prefix="nembra-clone-")
        self.addCleanup(os.rmdir, self.place)

    def test_a_clone_with_the_same_id_is_not_fought_and_is_named_once(self):
        with Broker() as broker, Watcher(broker.port, ["+/availability"]) as watcher, \
                mqtt_station(broker.port, topic="") as first, mqtt_station(broker.port, topic="") as second:
            for station in (first, second):
                cloned(station, self.place).start()
            time.sleep(TAKEOVER_WINDOW)
            onlines = [t for _, t, p, _ in watcher.since(0) if p == "online"]
            for station in (first, second):
                self.assertEqual(station.stop(), 0)
        self.assertEqual(len(set(onlines)), 1, "the same id and topic")
        # Fighting, the two took the session from each other 13 times in 45 s.
        self.assertLessEqual(len(onlines), 7, onlines)
        told = [[l for l in mqtt_lines(s) if "same id" in l] for s in (first, second)]
        self.assertTrue(all(len(t) <= 1 for t in told), told)
        line = (told[0] + told[1])[0]
        for named in ("MQTT_topic", "cloned system image", "/etc/machine-id", onlines[0].split("/")[0]):
            self.assertIn(named, line)

    def test_a_topic_of_its_own_makes_a_clone_a_station_of_its_own(self):
        with Broker() as broker, Watcher(broker.port, ["+/availability"]) as watcher, \
                mqtt_station(broker.port, topic="") as first, mqtt_station(broker.port, topic="barn") as second:
            for station in (first, second):
                cloned(station, self.place).start()
            watcher.wait("barn/availability", "online")
            time.sleep(8)  # long enough for three takeovers
            onlines = [t for _, t, p, _ in watcher.since(0) if p == "online"]
            for station in (first, second):
                self.assertEqual(station.stop(), 0)
                self.assertEqual(sum("connected to" in l for l in mqtt_lines(station)), 1, mqtt_lines(station))
        self.assertEqual(len(onlines), 2, onlines)


class Switching(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_connected(cls)

    def command(self, switch, payload):
        """Sends one command; returns the station's and the watcher's marks
        from before it."""
        marks = self.station.mark(), self.watcher.mark()
        self.watcher.publish(f"{BASE}/{switch}/set", payload)
        return marks

    def test_a_thermometer_report_arrives_as_the_temperature(self):
        for report, shown in (([0x00, 0x2C, 0x01], "25"), ([0x00, 0x0C, 0x01], "-7")):
            start = self.watcher.mark()
            self.station.report("thermo", report)
            self.watcher.wait(f"{BASE}/temperature", shown, start=start)

    def test_on_to_a_free_output_lasts_until_the_next_tick_and_is_saved(self):
        line, message = self.command("output/3", "ON")
        on, _ = self.station.wait_line("out module 00 08", line)
        off, _ = self.station.wait_line("out module 00 00", on + 1)
        self.assertLess(self.station.times[off] - self.station.times[on], PULSE_BOUND)
        on_at, _, _ = self.watcher.wait(f"{BASE}/output/3", "ON", start=message)
        self.watcher.wait(f"{BASE}/output/3", "OFF", start=on_at + 1)
        saved = settings_of(self.station)
        self.assertEqual((saved[b"checkS"], saved[b"checkU"]), (b"00010000", b"00000000"))

    def test_a_held_output_stays_on_until_the_hold_is_lifted(self):
        self.command("hold/5", "ON")
        line, message = self.command("output/5", "ON")
        on, _ = self.station.wait_line("out module 00 20", line)
        self.watcher.wait(f"{BASE}/output/5", "ON", start=message)
        time.sleep(3 * 1.1)  # three refreshes, thirty ticks
        self.assertEqual(self.station.outputs("module")[-1], b"\x00\x20")
        self.assertEqual(self.watcher.latest()[f"{BASE}/output/5"], "ON")
        saved = settings_of(self.station)
        self.assertEqual((saved[b"checkS"], saved[b"checkU"]), (b"00000100", b"00000100"))

        line, message = self.command("hold/5", "OFF")
        self.station.wait_line("out module 00 00", line)
        self.watcher.wait(f"{BASE}/output/5", "OFF", start=message)
        self.assertEqual(settings_of(self.station)[b"checkU"], b"00000000")

    def test_bad_payloads_change_nothing_and_say_so_once(self):
        # A good command that changes nothing but writes the outputs (and the
        # settings) once, and once more at the release of the next tick.
        def sync():
            line = self.station.mark()
            self.watcher.publish(f"{BASE}/hold/0/set", "OFF")
            applied, _ = self.station.wait_line("out module 00 00", line)
            self.station.wait_line("out module 00 00", applied + 1)
            return applied

        sync()
        settings = self.station.read_file("settings.ini")
        lines_before = len(mqtt_lines(self.station))
        line = self.station.mark()
        bad = ["on", "off", "", "ON ", "TOGGLE", "1", "\x00ON", "ÖN" * 100]
        for i in range(300):
            self.watcher.client.publish(f"{BASE}/output/{i % 8}/set", bad[i % len(bad)], qos=1)
            self.watcher.client.publish(f"{BASE}/hold/{i % 8}/set", bad[(i + 3) % len(bad)], qos=1)
        self.watcher.publish(f"{BASE}/output/9/set", "ON")  # no such switch
        behind = sync()  # in order behind the flood
        self.assertEqual([l for l in self.station.lines[line:behind] if l.startswith("out ")], [])
        self.assertEqual(self.station.read_file("settings.ini"), settings)
        complaints = mqtt_lines(self.station)[lines_before:]
        self.assertEqual(len(complaints), 1, complaints)
        self.assertIn("not ON or OFF", complaints[0])


class BrokerFaults(unittest.TestCase):
    def wait_online(self, watcher, timeout=10.0, start=0, topic=BASE):
        return watcher.wait(f"{topic}/availability", "online", start=start, timeout=timeout)

    def test_without_its_module_or_with_a_bad_setting_the_station_runs_without_mqtt(self):
        cases = {  # name: (how the station is made, what the line names)
            "no module": ({"port": free_port(), "module": False}, "nembra-mqtt.so"),
            "bad port": ({"port": 99999}, "MQTT_host"),
            "wildcard topic": ({"port": free_port(), "topic": "home/#"}, "MQTT_topic"),
        }
        for name, (made, named) in cases.items():
            with self.subTest(name), mqtt_station(**made) as station:
                station.start()
                station.wait_ready()
                page = fetch(int(settings_of(station)[b"WEB-ServerT Port"]))
                self.assertTrue(page.startswith(b"HTTP/1.0 200"), page[:60])
                self.assertEqual(station.stop(), 0)
                lines = [l for l in station.errors if "home automation" in l or "MQTT:" in l]
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("running without home automation", lines[0])
                self.assertIn(named, lines[0])

    def test_a_restarted_broker_gets_configs_and_states_again(self):
        with Broker() as broker, mqtt_station(broker.port) as station:
            station.start()
            with Watcher(broker.port) as watcher:
                self.wait_online(watcher)
            broker.kill()
            time.sleep(1.5)
            broker.start()  # keeps nothing: whatever it holds now was published anew
            with Watcher(broker.port) as watcher:
                self.assertEqual(watcher.wait_topics(BASE + "/", 1 + STATES, timeout=15)[f"{BASE}/availability"],
                                 "online")
                watcher.wait_topics(PREFIX + "/", CONFIGS)
            self.assertEqual(station.stop(), 0)
        lines = mqtt_lines(station)
        self.assertEqual(sum("connected to" in l for l in lines), 2, lines)
        self.assertLessEqual(len(lines), 4, lines)  # connected, lost, maybe refused once, connected

    def test_a_station_started_without_its_broker_serves_its_pages_and_connects_later(self):
        port = free_port()
        with mqtt_station(port) as station:
            station.start()
            station.wait_ready()
            page = fetch(int(settings_of(station)[b"WEB-ServerT Port"]))
            self.assertTrue(page.startswith(b"HTTP/1.0 200"), page[:60])
            time.sleep(RETRIES_SEEN)
            lines = mqtt_lines(station)
            self.assertEqual(len(lines), 1, lines)
            self.assertIn("cannot connect to", lines[0])
            with Broker(port=port) as broker, Watcher(broker.port) as watcher:
                self.wait_online(watcher, timeout=20)  # the next try comes at most 8 s later
            self.assertEqual(station.stop(), 0)

    def test_a_wrong_password_is_refused_with_one_line_and_never_shown(self):
        password = "s3cret пароль"  # Windows-1251 in settings.ini, UTF-8 to the broker
        with Broker(users={"station": password}) as broker, Watcher(broker.port) as watcher:
            login = broker.ports["login"]
            wrong = mqtt_station(login, "MQTT_login=station", "MQTT_pass=Wr0ng-pa55", topic="wrong")
            right = mqtt_station(login, "MQTT_login=station", f"MQTT_pass={password}", topic="right")
            with wrong, right:
                wrong.start()
                right.start()
                self.wait_online(watcher, topic="right")
                with open(f"/proc/{wrong.proc.pid}/cmdline", "rb") as f:
                    cmdline = f.read()
                time.sleep(RETRIES_SEEN)
                self.assertEqual(wrong.stop(), 0)
                self.assertEqual(right.stop(), 0)
            self.assertNotIn("wrong/availability", watcher.latest())
        lines = mqtt_lines(wrong)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("refused the connection", lines[0])
        for text in (wrong.stderr + wrong.stdout + cmdline, right.stderr + right.stdout):
            self.assertNotIn(b"Wr0ng", text)
            self.assertNotIn(b"s3cret", text)

    def test_tls_takes_only_a_certificate_that_its_ca_signed_for_the_host(self):
        with contextlib.ExitStack() as stack:
            certs = temporary_certs(stack)
            broker = stack.enter_context(Broker(tls=certs["server"], wrong_name=certs["wrong_name"]))
            watcher = stack.enter_context(Watcher(broker.port))
            cases = {  # topic: (port, host, CA setting, what the refusal says)
                "signed": (broker.ports["tls"], "localhost", "ca.pem", None),  # relative: beside the station
                "other_ca": (broker.ports["tls"], "127.0.0.1", certs["other_ca"], "certificate verify failed"),
                "wrong_name": (broker.ports["tls_wrong_name"], "localhost", certs["ca"],
                               "host name verification failed"),
            }
            stations = {}
            for topic, (port, host, ca, _) in cases.items():
                station = stations[topic] = stack.enter_context(
                    mqtt_station(port, f"MQTT_ca={ca}", topic=topic, host=host))
                shutil.copy(certs["ca"], os.path.join(station.folder, "ca.pem"))
                station.start()
            self.wait_online(watcher, topic="signed")
            time.sleep(RETRIES_SEEN)
            for topic, (_, _, _, refusal) in cases.items():
                with self.subTest(topic):
                    self.assertEqual(stations[topic].stop(), 0)
                    lines = mqtt_lines(stations[topic])
                    self.assertEqual(len(lines), 1, lines)
                    if refusal:
                        self.assertIn(refusal, lines[0])
                        self.assertNotIn(f"{topic}/availability", watcher.latest())
                    else:
                        self.assertIn("connected to localhost:", lines[0])

    def test_the_end_of_a_station_shows_as_offline(self):
        with Broker() as broker, Watcher(broker.port) as watcher:
            for sig in (signal.SIGKILL, signal.SIGTERM):
                with self.subTest(sig.name), mqtt_station(broker.port) as station:
                    station.start()
                    online, _, _ = self.wait_online(watcher, start=watcher.mark())
                    station.proc.send_signal(sig)
                    # kill -9: the broker's last will; SIGTERM: the station's goodbye.
                    watcher.wait(f"{BASE}/availability", "offline", start=online + 1, timeout=5)
                    station.wait()
            with Watcher(broker.port, [f"{BASE}/availability"]) as late:
                self.assertEqual(late.wait(f"{BASE}/availability")[1:], ("offline", True))


    def test_a_goodbye_not_yet_acknowledged_leaves_the_end_to_the_last_will(self):
        # Acknowledgements held back: after the first 20 messages of the
        # announcement the station's "offline" can only queue. A clean
        # DISCONNECT then would cancel the will and leave "online" for good.
        with Broker() as broker, Watcher(broker.port) as watcher, AcknowledgementHolder(broker.port) as slow, \
                mqtt_station(slow.port) as station:
            station.start()
            online, _, _ = self.wait_online(watcher)
            watcher.wait_topics(f"{PREFIX}/", 10)
            self.assertTrue(wait_for(lambda: slow.held > 0, 10))  # the broker's acknowledgements went to the relay
            station.proc.send_signal(signal.SIGTERM)
            self.assertEqual(station.wait(), 0)
            watcher.wait(f"{BASE}/availability", "offline", start=online + 1, timeout=5)


class IncomingLimit(unittest.TestCase):
    def test_a_huge_command_never_reaches_the_station_and_the_next_one_works(self):
        with Broker() as broker, Watcher(broker.port, [f"{BASE}/output/+", f"{BASE}/module_status"]) as watcher, \
                mqtt_station(broker.port) as station:
            station.start()
            watcher.wait(f"{BASE}/module_status", "Varkel активен")
            watcher.wait(f"{BASE}/output/7", "OFF")
            idle = peak_mb(station.proc.pid)
            lines_before = len(mqtt_lines(station))
            watcher.publish(f"{BASE}/output/2/set", b"ON" * (32 * 1024 * 1024))  # 64 MB
            line = station.mark()
            watcher.publish(f"{BASE}/output/2/set", "ON")  # behind the huge one on the broker
            station.wait_line("out module 00 04", line)
            after = peak_mb(station.proc.pid)
            print(f"\npeak resident set: idle {idle:.1f} MB, after a 64 MB command {after:.1f} MB")
            self.assertEqual(station.stop(), 0)
        self.assertLess(after - idle, 16, (idle, after))
        self.assertEqual(mqtt_lines(station)[lines_before:], [], "the huge command reached the station")

    def test_a_broker_of_version_3_1_1_only_is_used_and_named_once(self):
        with Broker() as broker, Watcher(broker.port) as watcher, OlderBroker(broker.port) as older, \
                mqtt_station(older.port) as station:
            station.start()
            watcher.wait(f"{BASE}/module_status", "Varkel активен")
            line = station.mark()
            watcher.publish(f"{BASE}/output/6/set", "ON")
            station.wait_line("out module 00 40", line)
            self.assertEqual(station.stop(), 0)
        self.assertEqual(older.refused, 1)
        lines = mqtt_lines(station)
        self.assertEqual(len(lines), 2, lines)
        self.assertIn("3.1.1", lines[0])
        self.assertIn("cannot be limited in size", lines[0])
        self.assertIn("connected to", lines[1])


class StalledBroker(test_fault.StalledNetwork):
    """test_fault's stalled-network figures and checks, with the broker as
    the stalled peer, and SIGTERM held to one second."""

    @classmethod
    def setUpClass(cls):
        stack = contextlib.ExitStack()
        cls.addClassCleanup(stack.close)
        silent = stack.enter_context(SilentListener())
        paused = stack.enter_context(Broker())
        watcher = stack.enter_context(Watcher(paused.port))

        def paused_once_published():
            if f"{BASE}/hold/7" not in watcher.latest():
                return None
            paused.pause()
            return time.monotonic()

        # name: (port, when the stall began or None); both stall until the end
        scenarios = {
            "accepts_never_answers": (silent.port, lambda: silent.connections and time.monotonic()),
            "stopped_mid_session": (paused.port, paused_once_published),
        }
        cls.results = {name: {"stall": float("inf")} for name in scenarios}
        threads = []
        for name, (port, stalled_since) in scenarios.items():
            station = stack.enter_context(mqtt_station(port, devices=DEVICES[1:]))
            threads.append(threading.Thread(target=cls.observe,
                                            args=(station, station.camera_port, stalled_since, cls.results[name])))
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print("".join(f"\n{name}: {r}" for name, r in cls.results.items()))

    def test_sigterm_ends_the_station_within_a_second(self):
        for name, r in self.each():
            self.assertLess(r["stop_took"], STOP_LIMIT, r)


if __name__ == "__main__":
    unittest.main()
