"""The station's USB devices on a real kernel: Debian's kernel under qemu with
uhid devices playing the thermometer, the output module, a keyboard and
TEMPer sticks, and the build folder's own nembra (and its TEMPer poller) on
hidapi and hidraw in the guest.

Each group boots the guest once; guest_cases.py runs the group's cases in it
and writes what it saw, which is judged here."""

import json
import os
import shutil
import sys
import tempfile
import time
import unittest

import vm

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(os.environ.get("NEMBRA_BUILD", os.path.join(HERE, "..", "..", "build")))
UHID_DEVICE = os.environ.get("NEMBRA_UHID_DEVICE") or os.path.join(BUILD, "tests", "kernel", "uhid_device")
GROUP_TIMEOUT = 300  # seconds for one group, boot included
# Passed on into the guest, where the command starts with an empty environment.
FORWARDED = ("PYTHONPATH", "PYTHONDONTWRITEBYTECODE", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
             "TSAN_OPTIONS", "NEMBRA_SANITIZER")
SANITIZER = os.environ.get("NEMBRA_SANITIZER")  # set by scripts/check-sanitizers.sh

ACTIVE = "датчик активен"
MODULE_ACTIVE = "Varkel активен"


def pages(sensor, module, reading):
    return {"sensor": sensor, "module": module, "reading": reading}


def changes(values):
    """The values with repeats in a row taken out: what the module was set to,
    in order."""
    return [v for i, v in enumerate(values) if i == 0 or v != values[i - 1]]


class GuestGroup(unittest.TestCase):
    GROUP = None

    @classmethod
    def setUpClass(cls):
        missing = vm.missing_parts()
        if missing:
            raise unittest.SkipTest(missing)
        cls.share = tempfile.mkdtemp(prefix=f"nembra-kernel-{cls.GROUP}-")
        os.chmod(cls.share, 0o755)  # a station run as another user goes through it
        began = time.monotonic()
        cls.exit_code = vm.boot(cls.share, cls._guest_command(), GROUP_TIMEOUT)
        took = time.monotonic() - began
        cls.results = cls._read("results.json", json.loads, {})
        cls.log = cls._read("guest.log", str, "") + "\n--- console ---\n" + cls._read("console.log", str, "")[-3000:]
        cases = ", ".join(f"{name} {facts.get('seconds')} s" for name, facts in cls.results.items())
        print(f"\n{cls.GROUP}: {took:.0f} s with the boot; {cases}", file=sys.stderr)

    @classmethod
    def _guest_command(cls):
        forwarded = [f"{name}={os.environ[name]}" for name in FORWARDED if name in os.environ]
        return ["/usr/bin/env", f"NEMBRA_BUILD={BUILD}", *forwarded, "/usr/bin/python3",
                os.path.join(HERE, "guest_cases.py"), cls.GROUP, vm.SHARE_IN_GUEST, UHID_DEVICE]

    @classmethod
    def tearDownClass(cls):
        if os.environ.get("NEMBRA_KEEP_GUEST"):  # results.json and the logs, for a look
            print(f"guest files kept in {cls.share}", file=sys.stderr)
        else:
            shutil.rmtree(cls.share, ignore_errors=True)

    @classmethod
    def _read(cls, name, parse, default):
        try:
            with open(os.path.join(cls.share, name), encoding="utf-8", errors="replace") as f:
                return parse(f.read())
        except (OSError, ValueError):
            return default

    def case(self, name):
        """The facts of one case, or a failure with everything the guest said."""
        facts = self.results.get(name)
        if facts is None:
            self.fail(f"case {name} did not run (guest exit code {self.exit_code}):\n{self.log}")
        if "error" in facts:
            self.fail(f"case {name} failed in the guest:\n{facts['error']}\n{self.log}")
        return facts


class DevicesPresentAtStartTest(GuestGroup):
    GROUP = "present"
    VARIANTS = ("numbered", "plain")  # the thermometer with and without report IDs

    def test_found_decoded_and_given_the_stored_outputs(self):
        for variant in self.VARIANTS:
            with self.subTest(variant):
                facts = self.case(variant)
                self.assertEqual(facts["pages"], pages(ACTIVE, MODULE_ACTIVE, 21))
                # checkS 10100001 first, then channels 2 and 7 (not held) off.
                self.assertEqual(changes(facts["start_outputs"])[:2], ["0085", "0001"])
                self.assertEqual(facts["exit_code"], 0)

    def test_camera_form_switches_the_module_then_releases_at_the_next_tick(self):
        for variant in self.VARIANTS:
            with self.subTest(variant):
                facts = self.case(variant)
                # Channel 1 (not held) and 3 (held) on beside the held 0; then 1 off.
                self.assertEqual(changes(facts["form_outputs"]), ["000b", "0009"])
                self.assertLess(facts["form_release_s"], 1.0)


class HotPlugTest(GuestGroup):
    GROUP = "hotplug"

    def test_each_device_unplugged_and_plugged_again(self):
        seen = self.case("unplug_and_replug")
        expected = {
            "start": pages(ACTIVE, MODULE_ACTIVE, 21),
            # Present at start, never described: named by their IDs.
            "module_out": pages(ACTIVE, "удален HID: VID=0207 PID=2010", 0),
            "thermo_out": pages(*["удален HID: VID=0000 PID=0003"] * 2, 0),
            # Plugged in later: named by their strings.
            "thermo_in": pages(ACTIVE, "включен HID: Термометр (Serial=T-2)", 0),
            "module_in": pages(ACTIVE, MODULE_ACTIVE, 25),
            "module_out_again": pages(ACTIVE, "удален HID: Varkel (Serial=M-2)", 0),
            "thermo_out_again": pages(*["удален HID: Термометр (Serial=T-2)"] * 2, 0),
        }
        for step, want in expected.items():
            self.assertEqual(seen[step], want, step)
        # The new thermometer (now without report IDs) is read, the new module
        # gets the stored outputs.
        self.assertEqual(seen["thermo_in_reading"], 25)
        self.assertEqual(seen["module_in_outputs"][0], "0001")
        self.assertEqual(seen["exit_code"], 0)

    def test_a_third_device_comes_and_goes(self):
        seen = self.case("third_device")
        # Beside both known devices: they stay open and keep working.
        self.assertEqual(seen["keyboard_in"], pages(ACTIVE, MODULE_ACTIVE, 22))
        self.assertEqual(seen["keyboard_out"], pages(ACTIVE, MODULE_ACTIVE, 23))
        self.assertEqual(seen["module_outputs"], ["0001"])
        self.assertEqual(seen["reopened"], [])
        # Without the module, its status shows the keyboard's arrival and removal.
        self.assertEqual(seen["alone_keyboard_in"], pages(ACTIVE, "включен HID: USB Keyboard (Serial=K-1)", 0))
        self.assertEqual(seen["alone_keyboard_out"], pages(ACTIVE, "удален HID: USB Keyboard (Serial=K-1)", 0))
        self.assertEqual(seen["thermo_reading_at_end"], 24)
        self.assertEqual(seen["thermo_reopened"], [])
        self.assertEqual(seen["exit_code"], 0)


class LockedNodeTest(GuestGroup):
    GROUP = "locked"

    def test_one_hint_per_node_and_the_rest_works(self):
        seen = self.case("locked_thermometer")
        hints = seen["hints_at_start"]
        self.assertEqual(len(hints), 1, seen["stderr"])
        self.assertIn(seen["thermo_node"], hints[0])
        self.assertIn("0000:0003", hints[0])
        self.assertEqual(seen["hints_after_passes"], hints)
        self.assertEqual(seen["thermo_out"], pages("удален HID: VID=0000 PID=0003", MODULE_ACTIVE, 0))
        self.assertEqual(seen["thermo_in"], pages(ACTIVE, MODULE_ACTIVE, 0))
        replugged = seen["hints_after_replug"]
        self.assertEqual(len(replugged), 2, seen["stderr"])
        self.assertIn(seen["thermo_2_node"], replugged[1])
        self.assertEqual(seen["thermo_opened"], [])
        # Found all the same; the module is switched, the pages answer.
        self.assertEqual(seen["pages"], pages(ACTIVE, MODULE_ACTIVE, 0))
        self.assertEqual(changes(seen["start_outputs"])[:2], ["0085", "0001"])
        self.assertEqual(seen["form_outputs"][0], "0005")
        self.assertEqual(seen["exit_code"], 0)


class RelayBoardTest(GuestGroup):
    GROUP = "relays"
    # A board present at the start leaves the module's status text as it is.
    MODULE_ABSENT = "Varkel отсутствует"

    def test_a_feature_board_is_switched_read_back_and_named(self):
        facts = self.case("feature")
        # checkS 10100001 (relays 1, 3, 8), then 3 and 8 (not held) released;
        # the form: relays 2 and 4 on beside 1, then 2 released at the next tick.
        self.assertEqual(facts["start_relays"], [0x01, 0x05, 0x85, 0x81, 0x01])
        self.assertEqual(facts["form_relays"], [0x03, 0x0B, 0x09])
        self.assertLess(facts["form_release_s"], 1.0)
        self.assertEqual(facts["status"], self.MODULE_ABSENT)
        # Feature reports, each as the board gets it over USB: no 00 before it.
        self.assertEqual(facts["feature_sets"][0], "ff01000000000000")
        self.assertEqual(facts["outputs"], [])
        found = [line for line in facts["stderr"] if "relay board" in line]
        self.assertEqual(len(found), 1, facts["stderr"])  # found; never read back wrong
        self.assertIn("board id NEMBR, 8 relays", found[0])
        self.assertEqual(facts["exit_code"], 0)

    def test_a_byte_board_gets_output_bytes(self):
        facts = self.case("byte")
        self.assertEqual(facts["start_relays"], [0x01, 0x05, 0x85, 0x81, 0x01])
        self.assertEqual(facts["form_relays"], [0x03, 0x0B, 0x09])
        self.assertEqual(facts["outputs"][:8], ["f1", "02", "f3", "04", "05", "06", "07", "f8"])
        self.assertEqual(facts["feature_sets"], [])
        self.assertEqual(facts["status"], self.MODULE_ABSENT)
        self.assertEqual(facts["exit_code"], 0)


class ReportFloodTest(GuestGroup):
    GROUP = "flood"
    CPU_PER_REPORT = 8  # times what dd pays for reading the same reports
    RSS_GROWTH = 1.25  # over the largest figure of the span before the flood
    TICKS = 0.05  # seconds: a few ticks of the CPU clock, its resolution

    def test_a_thousand_reports_a_second(self):
        facts = self.case("numbered")
        idle, flood, after, bare = facts["idle"], facts["flood"], facts["after"], facts["bare"]
        station_per_report = (flood["cpu_s"] - idle["cpu_s"] * flood["wall_s"] / idle["wall_s"]) / facts["sent"]
        bare_per_report = max(bare["cpu_s"], 0.01) / max(bare["received"], 1)
        print(f"\nflood: {facts['sent']} reports in {facts['flood_s']:.2f} s; station CPU {flood['cpu_s']:.2f} s "
              f"in {flood['wall_s']:.2f} s, {station_per_report * 1e6:.0f} us a report (dd "
              f"{bare_per_report * 1e6:.0f} us, {bare['received']} received); before {idle['cpu_s']:.2f} s "
              f"in {idle['wall_s']:.2f} s, after {after['cpu_s']:.2f} s in {after['wall_s']:.2f} s; VmRSS "
              f"{idle['rss_kb']} kB before, {flood['rss_kb']} kB during, {after['rss_kb']} kB after", file=sys.stderr)
        self.assertGreater(facts["sent"] / facts["flood_s"], 900)  # it was a flood
        self.assertEqual(bare["last"], facts["last_report"])  # and the kernel delivered the final value
        self.assertEqual(facts["exit_code"], 0)
        if SANITIZER:
            self.skipTest(f"CPU and memory figures mean nothing under {SANITIZER}")
        self.assertLess(station_per_report, self.CPU_PER_REPORT * bare_per_report)
        self.assertLessEqual(after["cpu_s"], 2 * idle["cpu_s"] + self.TICKS)  # quiet again
        self.assertLess(flood["rss_kb"], idle["rss_kb"] * self.RSS_GROWTH)
        self.assertLess(after["rss_kb"], idle["rss_kb"] * self.RSS_GROWTH)

    def test_the_final_value_is_the_reading(self):
        facts = self.case("numbered")
        self.assertEqual(facts["shown"], facts["expected"])
        self.assertTrue(facts["shown_in_time"])


class TemperTest(GuestGroup):
    """TEMPer sticks of each family played as real USB plays report ID 0, read
    by the TEMPer poller (tests/kernel/temper_probe) on hidapi and hidraw."""
    GROUP = "temper"

    def test_each_family_is_read_under_its_port(self):
        seen = self.case("sticks")
        self.assertEqual(seen["samples"], {
            "temper-uhid-v3-internal": [2143, None], "temper-uhid-v3-probe": [1931, None],
            "temper-uhid-gold-internal": [-2000, None],  # NUL-padded name, below zero
            "temper-uhid-old-internal": [-450, None],
            "temper-uhid-humi-internal": [2591, 5650],
            "temper-uhid-hum3-internal": [2500, 4500],
            "temper-uhid-stuck-internal": [2100, None],  # asked again until it moved on
        }, seen["journal"])
        # hidapi's report ID 0 never reaches the wire; the keyboard is left alone.
        self.assertEqual(seen["v3_wire"][0], "0186ff0100000000")
        self.assertEqual(seen["keyboard_outputs"], 0)
        self.assertEqual(seen["exit_code"], 0)

    def test_an_unknown_firmware_gives_one_hex_line_and_no_reading(self):
        seen = self.case("sticks")
        lines = [line for line in seen["journal"] if "unknown firmware" in line]
        self.assertEqual(len(lines), 1, seen["journal"])
        self.assertIn("name 54 45 4D 50 65 72 33 5F 56 39 2E 31 00 00 00 00, "
                      "answer 80 80 08 5F 4E 20 00 00 80 01 07 8B 4E 20 00 00", lines[0])
        self.assertIn("temper-uhid-odd unknown TEMPer3_V9.1", seen["sticks"])
        self.assertIn("temper-uhid-gold reading TEMPerGold", seen["sticks"])

    def test_a_stick_is_lost_when_it_stops_answering_or_goes(self):
        seen = self.case("sticks")
        self.assertTrue(seen["gold_lost"], seen["journal"])
        self.assertTrue(seen["gold_again"], seen["journal"])
        self.assertTrue(seen["v3_unplugged"], seen["journal"])


if __name__ == "__main__":
    unittest.main()
