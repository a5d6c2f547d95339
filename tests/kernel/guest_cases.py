"""Inside the guest: runs the cases of one group, each with its own station and
devices, and writes what it saw to SHARE/results.json after every case. The
host-side test judges it; here nothing is asserted, so one case going wrong
still leaves the others' facts.

    guest_cases.py GROUP SHARE UHID_DEVICE_PROGRAM"""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from contextlib import contextmanager

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from guest_devices import (BYTE_RELAYS, FEATURE_RELAYS, KEYBOARD, MODULE, THERMO_NUMBERED,  # noqa: E402
                           THERMO_PLAIN, UhidDevices, hidraw_node, temper, temper_keyboard, wait_until)
from guest_station import NOBODY, GuestStation, cpu_seconds  # noqa: E402

STATE_S, STATE_U = "10100001", "10000000"  # channels 0, 2, 7 on; only 0 held
FORM = "?ch1=1&sh1=0&ch3=1&sh3=1"  # 1 on for one tick, 3 on and held


def hex_outputs(outputs):
    return [data.hex() for _, data in outputs]


def snapshot(station):
    sensor, reading = station.thermometer()
    return {"sensor": sensor, "module": station.camera(), "reading": reading}


def settle(station, before, timeout=30):
    """The pages once they show something else than `before`."""
    return wait_until(lambda: (now := snapshot(station)) != before and now, timeout, 0.2) or snapshot(station)


def quiet_outputs(devices, name, start=0, quiet_s=0.5, timeout=10):
    """The device's output reports from `start` on, once at least one has come
    and then none for quiet_s, counted from this call at the earliest (a
    report written just before may still be on its way to us): what a pass
    or a request wrote, with the release at the next tick."""
    called = time.monotonic()

    def settled():
        outputs = devices.outputs(name, start)
        return outputs and time.monotonic() - max(outputs[-1][0], called) >= quiet_s
    wait_until(settled, timeout)
    return devices.outputs(name, start)


def after_pass(devices, action):
    """Runs action (a plug or an unplug) and waits for the device pass it
    causes: with the module attached, a pass ends by writing the outputs."""
    quiet_outputs(devices, "module")
    mark = devices.mark()
    action()
    quiet_outputs(devices, "module", mark)


def report(devices, station, celsius, name="thermo", kind=THERMO_NUMBERED):
    """The thermometer reports a temperature; waits until the page shows it.
    The station reads the number as kelvins less 273 and a correction of 2."""
    devices.input(name, kind.temperature_report(celsius + 275))
    return station.reading_becomes(celsius)


@contextmanager
def bench(share, uhid, station_user=None, check_s=STATE_S, check_u=STATE_U, plug=None):
    """Devices (plug(devices) creates the ones present at start) and a
    station over them; both gone afterwards."""
    devices = UhidDevices(uhid)
    try:
        if plug:
            plug(devices)
        with GuestStation(share, check_s, check_u, user=station_user) as station:
            yield devices, station
    finally:
        devices.close()


def plug_both(kind):
    def plug(devices):
        devices.create("thermo", kind, "Термометр", "T-1")
        devices.create("module", MODULE, "Varkel", "M-1")
    return plug


# ---- group "present": both devices there at start, then the camera form

def present_at_start(kind):
    def case(share, uhid):
        with bench(share, uhid, plug=plug_both(kind)) as (devices, station):
            station.start()
            facts = {"start_outputs": hex_outputs(quiet_outputs(devices, "module"))}
            report(devices, station, 21, kind=kind)
            facts["pages"] = snapshot(station)
            quiet_outputs(devices, "module")
            mark = devices.mark()
            station.camera(FORM)
            form = quiet_outputs(devices, "module", mark)
            facts["form_outputs"] = hex_outputs(form)
            facts["form_release_s"] = next((t for t, d in form if d != form[0][1]), time.monotonic()) - form[0][0]
            facts["exit_code"] = station.stop()
        return facts
    return case


# ---- group "hotplug": each device out and in again, and a third device

def unplug_and_replug(share, uhid):
    with bench(share, uhid, plug=plug_both(THERMO_NUMBERED)) as (devices, station):
        station.start()
        report(devices, station, 21)
        seen = {"start": snapshot(station)}
        devices.destroy("module")
        seen["module_out"] = settle(station, seen["start"])
        report(devices, station, 23)
        before = snapshot(station)
        devices.destroy("thermo")
        seen["thermo_out"] = settle(station, before)
        # Back in, the thermometer now without numbered reports.
        devices.create("thermo-2", THERMO_PLAIN, "Термометр", "T-2")
        seen["thermo_in"] = settle(station, seen["thermo_out"])
        report(devices, station, 25, "thermo-2", THERMO_PLAIN)
        seen["thermo_in_reading"] = station.thermometer()[1]
        mark = devices.mark()
        devices.create("module-2", MODULE, "Varkel", "M-2")
        seen["module_in_outputs"] = hex_outputs(quiet_outputs(devices, "module-2", mark))
        seen["module_in"] = snapshot(station)
        devices.destroy("module-2")
        seen["module_out_again"] = settle(station, seen["module_in"])
        devices.destroy("thermo-2")
        seen["thermo_out_again"] = settle(station, seen["module_out_again"])
        seen["exit_code"] = station.stop()
    return seen


def third_device(share, uhid):
    with bench(share, uhid, plug=plug_both(THERMO_NUMBERED)) as (devices, station):
        station.start()
        report(devices, station, 21)
        quiet_outputs(devices, "module")
        mark = devices.mark()
        seen = {}
        after_pass(devices, lambda: devices.create("keyboard", KEYBOARD, "USB Keyboard", "K-1"))
        report(devices, station, 22)
        seen["keyboard_in"] = snapshot(station)
        after_pass(devices, lambda: devices.destroy("keyboard"))
        report(devices, station, 23)
        seen["keyboard_out"] = snapshot(station)
        seen["module_outputs"] = sorted(set(hex_outputs(devices.outputs("module", mark))))
        seen["reopened"] = devices.events("thermo", mark) + devices.events("module", mark)
        # Without the module its status shows what happens to the keyboard.
        devices.destroy("module")
        before = settle(station, seen["keyboard_out"])
        devices.create("keyboard-2", KEYBOARD, "USB Keyboard", "K-1")
        seen["alone_keyboard_in"] = settle(station, before)
        devices.destroy("keyboard-2")
        seen["alone_keyboard_out"] = settle(station, seen["alone_keyboard_in"])
        report(devices, station, 24)
        seen["thermo_reading_at_end"] = station.thermometer()[1]
        seen["thermo_reopened"] = devices.events("thermo", mark)
        seen["exit_code"] = station.stop()
    return seen


# ---- group "locked": the station's user cannot open the thermometer

def locked_thermometer(share, uhid):
    def plug(devices):
        plug_both(THERMO_NUMBERED)(devices)
        os.chmod(hidraw_node("module"), 0o666)  # only the thermometer stays root's

    with bench(share, uhid, station_user=NOBODY, plug=plug) as (devices, station):
        seen = {"thermo_node": hidraw_node("thermo")}
        station.start()
        seen["start_outputs"] = hex_outputs(quiet_outputs(devices, "module"))
        devices.input("thermo", THERMO_NUMBERED.temperature_report(296))
        seen["pages"] = snapshot(station)
        quiet_outputs(devices, "module")
        mark = devices.mark()
        station.camera("?ch2=1&sh2=1")
        seen["form_outputs"] = hex_outputs(quiet_outputs(devices, "module", mark))
        seen["hints_at_start"] = station.hints()
        # Passes that meet the same node again must not repeat its line.
        after_pass(devices, lambda: devices.create("keyboard", KEYBOARD, "USB Keyboard", "K-1"))
        after_pass(devices, lambda: devices.destroy("keyboard"))
        seen["hints_after_passes"] = station.hints()
        # Unplugged and plugged in again: a new device, one line more.
        before = snapshot(station)
        devices.destroy("thermo")
        seen["thermo_out"] = settle(station, before)
        seen["thermo_2_node"] = devices.create("thermo-2", THERMO_NUMBERED, "Термометр", "T-2")
        seen["thermo_in"] = settle(station, seen["thermo_out"])
        wait_until(lambda: len(station.hints()) > len(seen["hints_after_passes"]), 5)
        time.sleep(1)  # a line too many would show up by now
        seen["hints_after_replug"] = station.hints()
        seen["thermo_opened"] = devices.events("thermo") + devices.events("thermo-2")
        seen["exit_code"] = station.stop()
        seen["stderr"] = station.errors
    return seen


# ---- group "relays": relay boards drive the outputs without the module

def quiet_relays(devices, name, start=0, quiet_s=0.5, timeout=10):
    """The board's relay states from `start` on, once one has come and then
    none for quiet_s."""
    called = time.monotonic()

    def settled():
        states = devices.relay_states(name, start)
        return states and time.monotonic() - max(states[-1][0], called) >= quiet_s
    wait_until(settled, timeout)
    return [relays for _, relays in devices.relay_states(name, start)]


def relay_board(kind, player, product, board_id):
    def case(share, uhid):
        def plug(devices):
            devices.create("relays", kind, product, "", setup=[devices.relays_line("relays", player, board_id)])

        with bench(share, uhid, plug=plug) as (devices, station):
            station.start()
            facts = {"start_relays": quiet_relays(devices, "relays"), "status": station.camera()}
            # That request armed a release too: let its tick pass, or it may
            # fall between the form's change and its write.
            time.sleep(0.5)
            mark = devices.mark()
            station.camera(FORM)
            facts["form_relays"] = quiet_relays(devices, "relays", mark)
            facts["form_release_s"] = (lambda s: s[-1][0] - s[0][0] if len(s) > 1 else None)(
                devices.relay_states("relays", mark))
            facts["outputs"] = hex_outputs(devices.outputs("relays"))
            facts["feature_sets"] = [data.hex() for data in devices.set_reports("relays")]
            facts["exit_code"] = station.stop()
            facts["stderr"] = [line.rstrip("\n") for line in station.errors]
        return facts
    return case


# ---- group "flood": 1,000 reports a second

# Four seconds at 1,000 reports a second, every one a new value until the
# last half second, which repeats the final one: hidraw keeps at most 64
# unread reports a reader and drops the newest when they are full, so a
# reader only a little behind at the very end would miss a single final
# report however it works; this way the final value arrives many times.
FLOOD_COUNT, FLOOD_PERIOD_US, FLOOD_KELVIN, FLOOD_RISE = 4000, 1000, 1000, 3500
QUIET_S = 3  # the spans without reports before and after the flood


def usage_while(station, action):
    """Runs action() on a thread; (CPU seconds, wall seconds, largest VmRSS
    in kB) of the station meanwhile."""
    worker = threading.Thread(target=action)
    cpu, wall, rss = cpu_seconds(station.proc.pid), time.monotonic(), station.rss_kb()
    worker.start()
    while worker.is_alive():
        worker.join(0.25)
        rss = max(rss, station.rss_kb())
    return {"cpu_s": cpu_seconds(station.proc.pid) - cpu, "wall_s": time.monotonic() - wall, "rss_kb": rss}


class BareReader:
    """dd reading the same hidraw node one report at a time into a file: the
    yardstick for what reading the reports costs, and proof of what the
    kernel delivered."""

    def __init__(self, node, report_size):
        self.path = os.path.join(tempfile.gettempdir(), "bare-reader.bin")
        self.report_size = report_size
        self.proc = subprocess.Popen(["dd", f"if={node}", f"of={self.path}", "bs=64", "status=none"])

    def stop(self):
        """{cpu_s, received, last} once the queue is drained."""
        time.sleep(0.5)
        cpu = cpu_seconds(self.proc.pid)
        self.proc.terminate()
        self.proc.wait()
        with open(self.path, "rb") as f:
            data = f.read()
        return {"cpu_s": cpu, "received": len(data) // self.report_size,
                "last": data[-self.report_size:].hex()}


def flood(kind):
    def case(share, uhid):
        with bench(share, uhid, plug=plug_both(kind)) as (devices, station):
            station.start()
            quiet_outputs(devices, "module")
            report(devices, station, 21, kind=kind)
            facts = {"idle": usage_while(station, lambda: time.sleep(QUIET_S))}
            bare = BareReader(hidraw_node("thermo"), len(kind.temperature_report(0)))
            sent = []
            facts["flood"] = usage_while(station, lambda: sent.extend(
                devices.flood("thermo", FLOOD_COUNT, FLOOD_PERIOD_US, kind, FLOOD_KELVIN, FLOOD_RISE)))
            facts["bare"] = bare.stop()
            last_kelvin = FLOOD_KELVIN + FLOOD_RISE
            facts.update(sent=sent[0], flood_s=sent[1], last_report=kind.temperature_report(last_kelvin).hex(),
                         expected=last_kelvin - 275, shown_in_time=station.reading_becomes(last_kelvin - 275, 10))
            facts["after"] = usage_while(station, lambda: time.sleep(QUIET_S))
            facts.update(shown=station.thermometer()[1], exit_code=station.stop())
            return facts
    return case


class TemperProbe:
    """tests/kernel/temper_probe: the TEMPer poller on the guest's hidraw
    nodes, its printed lines kept as they come."""

    def __init__(self, interval_ms):
        program = os.path.join(os.environ["NEMBRA_BUILD"], "tests", "kernel", "temper_probe")
        self.proc = subprocess.Popen([program, str(interval_ms)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.lines = []
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def seen(self, start=0):
        with self._lock:
            return self.lines[start:]

    def has(self, line, start=0):
        return line in self.seen(start)

    def samples(self):
        """{sensor: [centi °C, centi %]} of the last sample of each sensor."""
        last = {}
        for line in self.seen():
            if line.startswith("sample "):
                _, name, celsius, percent = line.split()
                last[name] = [None if v == "-" else int(v) for v in (celsius, percent)]
        return last

    def sticks(self):
        start = len(self.seen())
        self.proc.stdin.write("sticks\n")
        self.proc.stdin.flush()
        time.sleep(0.5)
        return sorted(line.split(" ", 1)[1] for line in self.seen(start) if line.startswith("stick "))

    def stop(self):
        self.proc.stdin.close()
        return self.proc.wait(20)


def _v3(internal, probe, humidity=0x4E20):
    """A V3/V4 answer: two reports, values in hundredths, 0x4E20 for none."""
    return bytes([0x80, 0x80]) + internal.to_bytes(2, "big", signed=internal < 0) + humidity.to_bytes(2, "big") + \
        bytes(2) + bytes([0x80, 0x01]) + probe.to_bytes(2, "big", signed=probe < 0) + bytes.fromhex("4E200000")


NO_SENSOR = 0x4E20
# name: (kind, firmware, answers to the read command)
TEMPERS = {
    "v3": (temper(0x1A86, 0xE025), "TEMPer2_V3.7",
           [bytes.fromhex("8080085F4E200000 8001078B4E200000")]),
    "gold": (temper(0x3553, 0xA001), "TEMPerGold", [_v3(-2000, NO_SENSOR)]),  # NUL-padded name
    "old": (temper(0x0C45, 0x7401), "TEMPerF1.4", [bytes.fromhex("8002FB8000000000")]),
    "humi": (temper(0x0C45, 0x7402), "TEMPer1F_H1_V1.4", [bytes.fromhex("80046A0080000000")]),
    "hum3": (temper(0x413D, 0x2107), "TEMPerX_V3.1", [_v3(2500, NO_SENSOR, humidity=4500)]),
    "odd": (temper(0x413D, 0x2107), "TEMPer3_V9.1", [_v3(2143, 1931)]),
    # Gives the answer before twice more, then moves on, when asked again.
    "stuck": (temper(0x1A86, 0xE025), "TEMPerGold_V3.5", [_v3(2000, NO_SENSOR)] * 3 + [_v3(2100, NO_SENSOR)]),
}


def tempers(share, uhid):
    devices = UhidDevices(uhid)
    probe = TemperProbe(300)
    facts = {}
    try:
        for name, (kind, firmware, answers) in TEMPERS.items():
            devices.create_temper(name, kind, firmware, answers)
        # The v3 stick's keyboard interface, which nobody may talk to.
        devices.create("v3keys", temper_keyboard(0x1A86, 0xE025))
        wanted = ["temper-uhid-v3-internal", "temper-uhid-v3-probe", "temper-uhid-gold-internal",
                  "temper-uhid-old-internal", "temper-uhid-humi-internal", "temper-uhid-hum3-internal"]
        wait_until(lambda: all(n in probe.samples() for n in wanted), 30)
        wait_until(lambda: probe.samples().get("temper-uhid-stuck-internal", [0])[0] == 2100, 20)
        facts["samples"] = probe.samples()
        facts["sticks"] = probe.sticks()
        facts["v3_wire"] = [data.hex() for _, data in devices.outputs("v3")[:2]]
        facts["keyboard_outputs"] = len(devices.outputs("v3keys"))

        start = len(probe.seen())
        devices.answer_reads("gold", [])  # stops answering
        facts["gold_lost"] = wait_until(lambda: probe.has("lost temper-uhid-gold-internal", start), 30)
        again = len(probe.seen())
        devices.answer_reads("gold", [_v3(-1550, NO_SENSOR)])
        facts["gold_again"] = wait_until(lambda: probe.has("sample temper-uhid-gold-internal -1550 -", again), 30)

        start = len(probe.seen())
        devices.destroy("v3")
        facts["v3_unplugged"] = wait_until(lambda: {"lost temper-uhid-v3-internal", "lost temper-uhid-v3-probe"} <=
                                           set(probe.seen(start)), 20)
    finally:
        facts["exit_code"] = probe.stop()
        devices.close()
        facts["journal"] = [line[len("journal "):] for line in probe.seen() if line.startswith("journal ")]
    return facts


GROUPS = {
    "present": {"numbered": present_at_start(THERMO_NUMBERED), "plain": present_at_start(THERMO_PLAIN)},
    "hotplug": {"unplug_and_replug": unplug_and_replug, "third_device": third_device},
    "locked": {"locked_thermometer": locked_thermometer},
    "flood": {"numbered": flood(THERMO_NUMBERED)},
    "temper": {"sticks": tempers},
    "relays": {"feature": relay_board(FEATURE_RELAYS, "feature", "USBRelay8", b"NEMBR"),
               "byte": relay_board(BYTE_RELAYS, "byte", "", b"\0\0\0\0\0")},
}


def main():
    group, share, uhid = sys.argv[1:4]
    results = {}
    for name, case in GROUPS[group].items():
        began = time.monotonic()
        try:
            results[name] = case(share, uhid)
        except Exception:  # the host reports it with the case's name
            results[name] = {"error": traceback.format_exc()}
        results[name]["seconds"] = round(time.monotonic() - began, 1)
        with open(os.path.join(share, "results.json"), "w") as f:
            json.dump(results, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
