"""The tray icon of the real program on a StatusNotifierItem host: Debian's
status-notifier-watcher and gtk-sni-tray-standalone on a private session bus
under Xvfb, started after the station, as when the panel comes up after the
programs of a login."""

import os
import re
import subprocess
import threading
import unittest

import dbus

from station import ScriptedStation, default_entries, free_port
from test_shell_x11 import XDesktop, expected_icon, read_calls, recording_plugin_into, temp_log, wait_for

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"
SIZES = (16, 22, 24, 32)
THERMOMETER = ScriptedStation.plug_command("thermo", 0x0000, 0x0003, "Термометр", "T-1")
TWENTY_FIVE = [0x00, 0x2C, 0x01]  # 300 K: 25 °C on the icon


class SessionBus:
    """A private session bus; `monitor` lists the item's signals and the
    notification calls on it, one member name per message."""

    def __enter__(self):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.daemon.stdout.readline().decode().strip()
        self.monitor_proc = subprocess.Popen(
            ["dbus-monitor", "--address", self.address, f"type='signal',interface='{ITEM}'",
             "type='method_call',interface='org.freedesktop.Notifications'"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.members = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read_monitor, daemon=True).start()
        self.bus = dbus.bus.BusConnection(self.address)
        return self

    def _read_monitor(self):
        for raw in self.monitor_proc.stdout:
            m = re.search(r"member=(\w+)", raw.decode(errors="replace"))
            if m:
                with self.lock:
                    self.members.append(m.group(1))

    def count(self, member):
        with self.lock:
            return self.members.count(member)

    def __exit__(self, *exc):
        self.bus.close()
        for proc in (self.monitor_proc, self.daemon):
            proc.terminate()
            proc.wait(5)
            proc.stdout.close()


class SniSession:
    """A desktop without a tray, its session bus, and the station on both
    (thermometer plugged, the recording plug-in beside it). The tray host is
    started by the test; `settings` join the default ones."""

    def __init__(self, **settings):
        self.settings = settings
        self.desktop = XDesktop(tray=False)
        self.session = SessionBus()
        self.log = temp_log()

    def __enter__(self):
        self.desktop.__enter__()
        self.session.__enter__()
        self.desktop.env["DBUS_SESSION_BUS_ADDRESS"] = self.session.address
        self.thermo_port = free_port()
        self.station = ScriptedStation(default_entries(self.thermo_port, free_port(), **self.settings),
                                       devices=[THERMOMETER],
                                       env=self.desktop.env)
        self.station.env.update(recording_plugin_into(self.station.folder, self.log))
        self.station.__enter__()
        self.station.start()
        self.station.wait_port(self.thermo_port)
        return self

    def __exit__(self, *exc):
        self.station.__exit__(*exc)
        self.session.__exit__(*exc)
        self.desktop.__exit__(*exc)
        if os.path.exists(self.log):
            os.unlink(self.log)

    def start_host(self):
        """The watcher, then the host, as a panel starts them."""
        self.host = [self.desktop.start_peer(["status-notifier-watcher"])]
        wait_for("the watcher", lambda: self.session.bus.name_has_owner(WATCHER))
        self.host.append(self.desktop.start_peer(["gtk-sni-tray-standalone"]))
        wait_for("the host", lambda: self.watcher_property("IsStatusNotifierHostRegistered"))

    def stop_host(self):
        for proc in reversed(self.host):
            proc.terminate()
            proc.wait(10)
        wait_for("the watcher to go", lambda: not self.session.bus.name_has_owner(WATCHER))

    def watcher_property(self, name):
        watcher = self.session.bus.get_object(WATCHER, "/StatusNotifierWatcher")
        return watcher.Get(WATCHER, name, dbus_interface=PROPERTIES)

    def items(self):
        return [str(item) for item in self.watcher_property("RegisteredStatusNotifierItems")]

    def item(self, name, prop):
        service, _, path = name.partition("/")
        obj = self.session.bus.get_object(service, "/" + (path or "StatusNotifierItem"))
        return obj.Get(ITEM, prop, dbus_interface=PROPERTIES)

    def pictures(self, name):
        """IconPixmap as {size: RGB bytes}, each picture checked to be opaque."""
        found = {}
        for width, height, argb in self.item(name, "IconPixmap"):
            argb = bytes(argb)
            assert width == height and len(argb) == width * height * 4, (width, height, len(argb))
            assert set(argb[0::4]) == {255}, "opaque"
            found[int(width)] = b"".join(argb[i + 1:i + 4] for i in range(0, len(argb), 4))
        return found

    def tip(self, name):
        _icon_name, _pixmaps, title, _text = self.item(name, "ToolTip")
        return str(title)

    def refreshes(self, count):
        """Waits for `count` more display refreshes of the station."""
        start = self.station.mark()
        for _ in range(count):
            start = self.station.wait_line(lambda line: line.startswith("tray "), start)[0] + 1

    def calls(self):
        return read_calls(self.log)


class SniTrayTest(unittest.TestCase):
    def test_registers_with_a_later_host_and_sends_picture_and_tip_only_on_change(self):
        with SniSession() as s:
            s.station.wait_line("tray 0°")
            s.start_host()
            (name,) = wait_for("the icon's registration", lambda: s.items())

            self.assertEqual(s.pictures(name), {size: expected_icon("0°", size) for size in SIZES})
            self.assertEqual(s.tip(name), "Температура датчика = 0 °C")

            # The same reading, refresh after refresh: nothing goes to the host.
            s.refreshes(4)
            self.assertEqual((s.session.count("NewIcon"), s.session.count("NewToolTip")), (0, 0))

            s.station.report("thermo", TWENTY_FIVE)
            s.station.wait_line("tray 25°")
            wait_for("the new picture announced", lambda: s.session.count("NewIcon") == 1)
            wait_for("the new tip announced", lambda: s.session.count("NewToolTip") == 1)
            self.assertEqual(s.pictures(name), {size: expected_icon("25°", size) for size in SIZES})
            self.assertEqual(s.tip(name), "Температура датчика = 25 °C")
            s.refreshes(3)
            self.assertEqual((s.session.count("NewIcon"), s.session.count("NewToolTip")), (1, 1))

    def test_the_host_draws_it_clicks_reach_it_and_its_menu_ends_the_station(self):
        with SniSession() as s:
            s.start_host()
            (name,) = wait_for("the icon's registration", lambda: s.items())
            desktop = s.desktop
            box = wait_for("the icon drawn by the host", lambda: lit_box(desktop.screenshot()))

            # A double click counts once: one notice, then one plug-in call.
            x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
            desktop.click(x, y, repeat=2)
            wait_for("the plug-in call", s.calls, timeout=30)
            s.refreshes(5)  # longer than a notice's 4.4 s: a second one would have ended by now
            self.assertEqual(s.calls(), [(0, 2)])

            # The host draws the menu from the item's D-Bus menu; About is the
            # second entry (the separator is skipped), its balloon a desktop
            # notification. This session has no notification service: the
            # balloon comes as a box instead, and goes by itself.
            desktop.click(x, y, button=3)
            wait_for("the menu", lambda: desktop.window_ids("gtk-sni-tray") and menu_open(desktop))
            desktop.key("Down", "Down", "Return")
            wait_for("the About notification", lambda: s.session.count("Notify") == 1)
            wait_for("the About box", lambda: desktop.window_ids('"nembra '))
            wait_for("the About box to close", lambda: not any(
                (desktop.info(w) or {}).get("viewable") for w in desktop.window_ids('"nembra ')), timeout=20)
            self.assertIsNone(s.station.proc.poll(), "a closed box does not end the station")

            desktop.click(x, y, button=3)
            wait_for("the menu", lambda: menu_open(desktop))
            desktop.key("Up", "Return")  # Exit, the last entry
            self.assertEqual(s.station.wait(timeout=30), 0, s.station.stderr)
            wait_for("the icon to leave the host", lambda: not s.items())

    def test_a_host_that_leaves_hands_the_icon_to_an_xembed_tray_and_a_new_one_takes_it_back(self):
        with SniSession() as s:
            s.station.wait_line("tray 0°")
            s.start_host()
            wait_for("the icon's registration", lambda: s.items())
            s.stop_host()
            s.desktop.start_tray()
            icon = wait_for("the icon in the XEmbed tray", s.desktop.embedded_icon)
            shot = s.desktop.screenshot()
            self.assertEqual(shot.block(icon["x"] + 3, icon["y"] + 2, 16, 16), expected_icon("0°"))

            s.start_host()
            wait_for("the icon's registration with the new host", lambda: s.items())
            wait_for("the icon to leave the XEmbed tray", lambda: not s.desktop.embedded_icon())


def lit_box(shot, rows=40, threshold=128):
    """The bounding box (x0, y0, x1, y1) of the bright pixels in the top rows
    of the screen, where the host's bar is; None if there are none."""
    xs, ys = [], []
    for y in range(rows):
        for x in range(shot.width):
            if sum(shot.pixel(x, y)) > 3 * threshold:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def menu_open(desktop):
    """Whether a popup menu window of the host is on screen."""
    for window in desktop.window_ids("gtk-sni-tray"):
        info = desktop.info(window)
        if info and info["viewable"] and info["height"] > 40 and info["y"] > 0:
            return True
    return False


if __name__ == "__main__":
    unittest.main()
