"""The USB devices end to end: the station on a scripted HID bus, and the
shipped binary on hidapi on a machine without the devices."""

import socket
import time
import unittest

from station import ScriptedStation, Station, default_entries, free_port

THERMO = (0x0000, 0x0003)
MODULE = (0x0207, 0x2010)
FEATURE_RELAYS = (0x16C0, 0x05DF)
BYTE_RELAYS = (0x0519, 0x2018)


def feature_switch(relay, on):
    return bytes([0x00, 0xFF if on else 0xFD, relay, 0, 0, 0, 0, 0, 0])


def entries(**overrides):
    return default_entries(free_port(), free_port(), **overrides)


def page(port):
    """The page a browser gets on that port, as text."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(b"GET / HTTP/1.0\r\n\r\n")
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    return data.decode("cp1251")


class ScriptedDevicesTest(unittest.TestCase):
    def test_thermometer_reports_reach_the_icon_and_its_unplugging_is_reported(self):
        devices = [ScriptedStation.plug_command("thermo", *THERMO, "Термометр", "T-1")]
        with ScriptedStation(entries(), devices=devices) as station:
            station.start()
            station.wait_ready()
            self.assertEqual(station.status(), ("датчик активен", "Varkel отсутствует"))

            for data, shown in (([0x00, 0x27, 0x01], "20°"), ([0x00, 0x11, 0x01], "-2°"),
                                ([0x00, 0xFF, 0xFF, 0xFF, 0xFF], "-276°")):
                start = station.mark()
                station.report("thermo", data)
                station.wait_line(f"tray {shown}", start)

            station.unplug("thermo")
            start = station.mark()
            # Found at start and never described while attached: named by its IDs.
            self.assertEqual(station.status(), ("удален HID: VID=0000 PID=0003",) * 2)
            station.wait_line("tray 0°", start)

            # Plugged in again: an arrival, described, then found again.
            station.plug("thermo", *THERMO, "Термометр", "T-1")
            self.assertEqual(station.status(), ("датчик активен", "включен HID: Термометр (Serial=T-1)"))
            start = station.mark()
            station.report("thermo", [0x00, 0x2C, 0x01])
            station.wait_line("tray 25°", start)

            self.assertEqual(station.stop(), 0)
            self.assertEqual(station.outputs(), [])  # no module: nothing written
            self.assertNotIn("error", " ".join(station.lines))
            self.assertNotIn("cannot open", station.stderr.decode())

    def test_module_outputs_and_a_thermometer_that_cannot_be_opened(self):
        devices = [ScriptedStation.plug_command("thermo", *THERMO, locked=True),
                   ScriptedStation.plug_command("module", *MODULE, "Varkel")]
        with ScriptedStation(entries(checkS="10000001", checkU="10000000"), devices=devices) as station:
            station.start()
            station.wait_ready()
            station.wait_line("out module 00 01")  # the release after the applies
            self.assertEqual(station.outputs("module")[0], bytes([0x00, 0x81]))
            self.assertEqual(station.status(), ("датчик активен", "Varkel активен"))

            # Every pass re-sends the outputs; the locked device is reported once.
            written = len(station.outputs("module"))
            station.plug("mouse", 0x046D, 0xC077, "USB Optical Mouse")
            station.unplug("mouse")
            self.assertEqual(station.status(), ("датчик активен", "Varkel активен"))
            self.assertGreaterEqual(len(station.outputs("module")), written + 2)

            self.assertEqual(station.stop(), 0)
            warnings = [line for line in station.errors if "cannot open" in line]
            self.assertEqual(len(warnings), 1, station.errors)
            self.assertIn("scripted:thermo", warnings[0])
            self.assertIn("packaging/udev", warnings[0])


    def test_relay_board_named_by_outputs_pulses_from_the_camera_page(self):
        # Two boards: the one Outputs names drives the outputs, the other and
        # the byte board are left alone. Its state report always says "all
        # off", so every switch on reads back wrong.
        devices = ["feature-answer a 00 41 41 41 41 41 00 00 00",
                   "feature-answer b 00 42 42 42 42 42 00 00 00",
                   ScriptedStation.plug_command("a", *FEATURE_RELAYS, "USBRelay2"),
                   ScriptedStation.plug_command("byte", *BYTE_RELAYS),
                   ScriptedStation.plug_command("b", *FEATURE_RELAYS, "USBRelay2")]
        thermo, camera = free_port(), free_port()
        settings = default_entries(thermo, camera) + ["Outputs=BBBBB"]
        with ScriptedStation(settings, devices=devices) as station:
            station.start()
            station.wait_ready()
            station.wait_port(camera)
            self.assertEqual(station.status(), ("датчик отсутствует", "Varkel отсутствует"))  # the module's texts
            start = station.mark()
            page(camera)  # nothing switched: nothing written
            with socket.create_connection(("127.0.0.1", camera), timeout=10) as s:
                s.sendall(b"GET /?ch1=1 HTTP/1.0\r\n\r\n")
                while s.recv(65536):
                    pass
            station.wait_line("feature b 00 FD 02 00 00 00 00 00 00", start)  # the pulse's end
            self.assertEqual(station.stop(), 0)
            # Off at start, relay 2 on from the page, then, after the read-back
            # that disagreed, every relay set at the pulse's end.
            self.assertEqual(station.features("b"), [feature_switch(1, False), feature_switch(2, False),
                                                     feature_switch(2, True),
                                                     feature_switch(1, False), feature_switch(2, False)])
            self.assertEqual(station.features("a"), [])
            self.assertEqual(station.outputs(), [])
            found = [line for line in station.errors if "relay board" in line]
            self.assertIn("nembra: found the relay board (16C0:05DF) at scripted:b:3, board id BBBBB, 2 relays", found)
            self.assertIn("nembra: found the relay board (0519:2018) at scripted:byte:2, 8 relays", found)
            self.assertEqual(sum("reads back relays 00 where 01 was set" in line for line in found), 1, found)


class HidapiStationTest(unittest.TestCase):
    def test_starts_without_devices_runs_and_stops_on_sigterm(self):
        thermo_port, camera_port = free_port(), free_port()
        with Station(default_entries(thermo_port, camera_port)) as station:
            station.start()
            station.wait_port(camera_port)
            time.sleep(2.5)  # a few display refreshes and the forced device pass
            self.assertIsNone(station.proc.poll(), station.proc.stderr)
            self.assertIn("датчик отсутствует", page(thermo_port))
            self.assertIn("Varkel отсутствует", page(camera_port))
            self.assertEqual(station.stop(), 0)
            self.assertNotIn("cannot open", station.stderr.decode())


if __name__ == "__main__":
    unittest.main()
