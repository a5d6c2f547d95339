"""Inside the guest: HID devices played by uhid_device, and the hidraw nodes
the kernel makes for them."""

import glob
import os
import subprocess
import threading
import time
import urllib.parse
from dataclasses import dataclass


def _hex(text):
    return bytes.fromhex(text)


# A vendor-defined collection of eight input bytes, with report ID 1 or none.
_THERMO = "06 00FF 09 01 A1 01 {id} 15 00 26 FF00 75 08 95 08 09 01 81 02 C0"
# A vendor-defined collection of one output byte, no report ID.
_MODULE = "06 00FF 09 01 A1 01 15 00 26 FF00 75 08 95 01 09 02 91 02 C0"
# A vendor-defined collection of an eight-byte feature report, no report ID:
# the 16c0:05df relay boards.
_FEATURE_RELAYS = "06 00FF 09 01 A1 01 15 00 26 FF00 75 08 95 08 09 00 B1 02 C0"
# The boot keyboard: modifiers, reserved byte, five LEDs out, six key codes.
_KEYBOARD = ("05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01"
             " 95 05 75 01 05 08 19 01 29 05 91 02 95 01 75 03 91 01"
             " 95 06 75 08 15 00 25 65 05 07 19 00 29 65 81 00 C0")


@dataclass(frozen=True)
class Kind:
    vendor: int
    product: int
    descriptor: bytes
    report_id: bytes = b""  # what goes before the data of an input report

    def temperature_report(self, kelvin):
        return self.report_id + kelvin.to_bytes(4, "little") + bytes(4)


# A TEMPer's sensor interface: vendor page 0xFF00, eight bytes in and eight
# out, no report IDs. Its other interface is a keyboard (KEYBOARD's layout).
_TEMPER = "06 00FF 09 01 A1 01 15 00 26 FF00 75 08 95 08 09 01 81 02 95 08 09 02 91 02 C0"
TEMPER_READ = bytes.fromhex("0180330100000000")
TEMPER_FIRMWARE = bytes.fromhex("0186FF0100000000")

THERMO_NUMBERED = Kind(0x0000, 0x0003, _hex(_THERMO.format(id="85 01")), b"\x01")
THERMO_PLAIN = Kind(0x0000, 0x0003, _hex(_THERMO.format(id="")))
MODULE = Kind(0x0207, 0x2010, _hex(_MODULE))
KEYBOARD = Kind(0x1209, 0x0001, _hex(_KEYBOARD))
FEATURE_RELAYS = Kind(0x16C0, 0x05DF, _hex(_FEATURE_RELAYS))
BYTE_RELAYS = Kind(0x0519, 0x2018, _hex(_MODULE))  # one output byte, as the module


def temper(vendor, product):
    return Kind(vendor, product, _hex(_TEMPER))


def temper_keyboard(vendor, product):
    return Kind(vendor, product, _hex(_KEYBOARD))


def _text(value):
    return urllib.parse.quote(value, safe="") if value else "-"


def hidraw_node(name):
    """/dev/hidrawN of the device created as NAME (its phys is uhid/NAME), or
    None while there is none."""
    for uevent in glob.glob("/sys/class/hidraw/hidraw*/device/uevent"):
        with open(uevent) as f:
            if f"HID_PHYS=uhid/{name}\n" in f.read():
                return "/dev/" + uevent.split("/")[4]
    return None


def wait_until(condition, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(interval)
    return condition()


class UhidDevices:
    """One uhid_device process. Every line it prints is kept with the time it
    arrived, so outputs can be put in order with what the test did."""

    def __init__(self, program):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = []  # (monotonic time, line)
        self._changed = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_line("ready")

    def _read(self):
        for line in self.proc.stdout:
            with self._changed:
                self.lines.append((time.monotonic(), line.rstrip("\n")))
                self._changed.notify_all()

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def mark(self):
        with self._changed:
            return len(self.lines)

    def wait_line(self, match, start=0, timeout=20.0):
        """(index, line) of the first line from `start` on that equals `match`
        or satisfies it."""
        test = match if callable(match) else (lambda line: line == match)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for i in range(start, len(self.lines)):
                    if test(self.lines[i][1]):
                        return i, self.lines[i][1]
                if time.monotonic() > deadline:
                    raise AssertionError(f"no line {match!r}: {[l for _, l in self.lines[start:]]!r}")
                self._changed.wait(0.2)

    def create(self, name, kind, product="", serial="", setup=()):
        """Plugs a device in and returns its hidraw node once it exists.
        `setup`: command lines for it, sent before anyone can open it."""
        start = self.mark()
        self.send(f"create {name} {kind.vendor:04X} {kind.product:04X} {kind.descriptor.hex()} "
                  f"{_text(product)} {_text(serial)}")
        for line in setup:
            self.send(line)
        _, line = self.wait_line(lambda l: l == f"created {name}" or l.startswith("error"), start)
        if line.startswith("error"):
            raise AssertionError(f"{name} not created: {line}")
        node = wait_until(lambda: hidraw_node(name), 20)
        if not node:
            raise AssertionError(f"no hidraw node for {name}")
        return node

    def create_temper(self, name, kind, firmware, answers):
        """Plugs in a TEMPer's sensor interface that handles report ID 0 as
        real USB does and answers the firmware query with `firmware` (padded
        with NULs to 16 bytes) and the read command with `answers` in turn;
        returns its hidraw node."""
        name_bytes = firmware.encode().ljust(16, b"\0")
        return self.create(name, kind, setup=[f"usb {name}", f"reply {name} {TEMPER_FIRMWARE.hex()} {name_bytes.hex()}",
                                              self._reply_line(name, answers)])

    def answer_reads(self, name, answers):
        """The TEMPer's answers to the read command from now on, in turn; none
        for silence."""
        self.send(self._reply_line(name, answers))

    @staticmethod
    def _reply_line(name, answers):
        return f"reply {name} {TEMPER_READ.hex()} {','.join(a.hex() for a in answers) or '-'}"

    @staticmethod
    def relays_line(name, kind, board_id=b"\0\0\0\0\0"):
        """The setup line of a relay board, as a usb device: kind "feature"
        (16c0:05df, reading back `board_id` and its relays) or "byte"."""
        return f"relays {name} {kind} {board_id.hex()}"

    def relay_states(self, name, start=0):
        """[(time, relays)]: the board's relays after each change, relay 1 the
        lowest bit."""
        with self._changed:
            return [(t, int(line.split()[2], 16)) for t, line in self.lines[start:]
                    if line.startswith(f"relays {name} ")]

    def set_reports(self, name, start=0):
        """[bytes] of every set-report request of a usb device, as the wire
        carries it."""
        with self._changed:
            found = [line.split()[2:] for _, line in self.lines[start:] if line.startswith(f"set {name} ")]
        return [bytes(int(b, 16) for b in f) for f in found]

    def destroy(self, name):
        start = self.mark()
        self.send(f"destroy {name}")
        self.wait_line(f"destroyed {name}", start)

    def input(self, name, report):
        self.send(f"input {name} {report.hex()}")

    def flood(self, name, count, period_us, kind, kelvin, rise):
        """Sends `count` temperature reports, kelvin, kelvin+1, ... up to
        kelvin+rise, which the rest repeat; returns (sent, elapsed seconds)
        once the last is out."""
        start = self.mark()
        self.send(f"flood {name} {count} {period_us} {kind.report_id.hex() or '-'} {kelvin} {rise}")
        _, line = self.wait_line(lambda l: l.startswith(f"flooded {name} "), start, timeout=count * period_us / 1e5 + 60)
        _, _, sent, elapsed_us = line.split()
        return int(sent), int(elapsed_us) / 1e6

    def outputs(self, name, start=0):
        """[(time, bytes)] of every output report the device got from `start` on."""
        with self._changed:
            found = [(t, line.split()[2:]) for t, line in self.lines[start:] if line.startswith(f"out {name} ")]
        return [(t, bytes(int(b, 16) for b in data)) for t, data in found]

    def events(self, name, start=0):
        """The device's open and close events (hidraw opened by the first
        user, closed by the last one) from `start` on."""
        with self._changed:
            return [line.split()[0] for _, line in self.lines[start:] if line in (f"open {name}", f"close {name}")]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(20)
