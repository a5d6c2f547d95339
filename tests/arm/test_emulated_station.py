"""A cross-built station under qemu-user (NEMBRA_BUILD, NEMBRA_EMULATOR)
against the host's build of the same sources (NEMBRA_HOST_BUILD).

Both builds run, one after the other, the same scripted session: the same
settings and ports, a thermometer and an output module plugged in, one
reading, MQTT on to Debian's mosquitto on loopback, the history on. Their
answers must be the same bytes: the thermometer page in both units, the
camera page, the history page, every retained MQTT message, the settings
file written at the first start, and SIGTERM ends both with exit code 0.

The host's half runs in a child process of this script (--answers), so each
half gets its own build folder and emulator from the environment."""

import contextlib
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from broker import Broker, Watcher  # noqa: E402
from station import ScriptedStation, default_entries, fetch, free_port  # noqa: E402

HOST_BUILD = os.environ.get("NEMBRA_HOST_BUILD", "")
BASE = "test/station"
DEVICES = [ScriptedStation.plug_command("thermo", 0x0000, 0x0003, "Термометр", "T-1"),
           ScriptedStation.plug_command("module", 0x0207, 0x2010, "Varkel")]
MODULES = ("nembra-mqtt.so", "nembra-history.so")
READING = [0x00, 0x11, 0x01]  # -2 °C
# (name, which port, request): the answers compared byte for byte.
PAGES = [
    ("thermometer", "thermo", "GET / HTTP/1.0"),
    ("thermometer, Celsius", "thermo", "GET /?mode=1 HTTP/1.0"),
    ("thermometer, Fahrenheit", "thermo", "GET /?mode=2 HTTP/1.0"),
    ("camera", "camera", "GET / HTTP/1.0"),
    ("history", "history", "GET / HTTP/1.0"),
    ("history, Fahrenheit", "history", "GET /?mode=2 HTTP/1.0"),
    ("history, a bad request", "history", "GET /nothing HTTP/1.0"),
]
# The thermometer page shows the time: both halves run at the same stopped
# wall clock (libfaketime; the monotonic clock, and with it the tick, runs).
# qemu-user is linked statically and passes the guest's clock calls to the
# kernel, so the emulated half preloads the target's build of the library
# (NEMBRA_FAKETIME, from tests/arm/CMakeLists.txt) into the guest.
FAKETIME = os.environ.get("NEMBRA_FAKETIME", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1")
CLOCK = {"LD_PRELOAD": FAKETIME, "FAKETIME": "2024-03-30 12:34:56", "FAKETIME_DONT_FAKE_MONOTONIC": "1",
         "TZ": "Europe/Kyiv"}
# Emulated code is 10 to 50 times slower: starting and the first round may
# take seconds.
TIMEOUT = 60.0


def session(ports, broker_port):
    """Runs the scripted session on this process's build; its answers as a
    dict of texts (latin-1, so any byte survives JSON)."""
    entries = default_entries(ports["thermo"], ports["camera"], ports["history"]) + [
        "MQTT=1", f"MQTT_host=127.0.0.1:{broker_port}", f"MQTT_topic={BASE}"]
    answers = {}
    with contextlib.ExitStack() as stack:
        watcher = stack.enter_context(Watcher(broker_port, (BASE + "/#",)))
        station = stack.enter_context(ScriptedStation(entries, devices=DEVICES, files=MODULES, env=CLOCK))
        station.start().wait_ready(TIMEOUT)
        for port in ports.values():
            station.wait_port(port, TIMEOUT)
        watcher.wait(f"{BASE}/module_status", "Varkel активен", timeout=TIMEOUT)
        start = station.mark()
        station.report("thermo", READING)
        station.wait_line("tray -2°", start, TIMEOUT)
        watcher.wait(f"{BASE}/temperature", timeout=TIMEOUT)
        for name, port, request in PAGES:
            answers[name] = fetch(ports[port], f"{request}\r\n\r\n".encode()).decode("latin-1")
        # The last message of each topic before the station stops.
        latest = {topic: payload for _, topic, payload, _ in watcher.messages}
        answers["MQTT"] = json.dumps(dict(sorted(latest.items())), ensure_ascii=False)
        answers["exit code"] = str(station.stop(timeout=TIMEOUT))
        answers["settings.ini"] = station.read_file("settings.ini").decode("latin-1")
    return answers


def host_answers(ports, broker_port):
    env = dict(os.environ, NEMBRA_BUILD=HOST_BUILD)
    env.pop("NEMBRA_EMULATOR", None)
    env.pop("NEMBRA_FAKETIME", None)
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--answers", json.dumps(ports),
                          str(broker_port)], env=env, stdout=subprocess.PIPE, check=True, timeout=300).stdout
    return json.loads(out)


@unittest.skipUnless(HOST_BUILD, "NEMBRA_HOST_BUILD names no host build to compare with")
class SameAnswersAsTheHostBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        ports = {"thermo": free_port(), "camera": free_port(), "history": free_port()}
        with Broker() as broker:
            cls.host = host_answers(ports, broker.port)
            cls.emulated = session(ports, broker.port)

    def test_every_answer_is_the_host_builds(self):
        self.assertEqual(self.host.keys(), self.emulated.keys())
        for name in self.host:
            with self.subTest(name):
                self.assertEqual(self.emulated[name], self.host[name])

    def test_the_session_was_the_one_meant(self):
        # The same bytes would pass if both builds failed alike.
        pages = self.emulated
        self.assertEqual(pages["exit code"], "0")
        self.assertIn("датчик активен<h1>-2°</h1>".encode("cp1251").decode("latin-1"), pages["thermometer, Celsius"])
        self.assertIn("<h1>28.4\xb0</h1>", pages["thermometer, Fahrenheit"])
        for name in ("camera", "history", "history, Fahrenheit"):
            self.assertTrue(pages[name].startswith("HTTP/1.0 200"), pages[name][:80])
        self.assertTrue(pages["history, a bad request"].startswith("HTTP/1.0 404"))
        self.assertIn('"test/station/temperature": "-2"', pages["MQTT"])


if __name__ == "__main__":
    if sys.argv[1:2] == ["--answers"]:
        json.dump(session(json.loads(sys.argv[2]), int(sys.argv[3])), sys.stdout)
    else:
        unittest.main()
