"""The tray icon, its menu and the notice of the real program under Xvfb
with trayer as the tray host."""

import http.client
import os
import shutil
import signal
import socket
import tempfile
import unittest

import harness
from station import ScriptedStation, Station, default_entries, fetch, free_port
from test_shell_x11 import (BUILD, XDesktop, expected_icon, read_calls, recording_plugin_into, temp_log,
                            wait_for)

NOTICE_COLOR = (166, 202, 240)
NOTICE_ALPHA = 200 / 255


class ShellSession:
    """One station with the recording plug-in on a desktop of its own."""

    def __init__(self, desktop, devices=None, shipped_plugin=False):
        """devices: plug commands for the scripted HID bus; None runs the
        real binary on hidapi. shipped_plugin: our espeak-ng vx_tem.so,
        speaking into speech.wav beside the binary, instead of the recorder."""
        self.desktop = desktop
        self.log = temp_log()
        self.thermo_port = free_port()
        entries = default_entries(self.thermo_port, free_port())
        if devices is None:
            self.station = Station(entries, env=desktop.env)
        else:
            self.station = ScriptedStation(entries, devices=devices, env=desktop.env)
        if shipped_plugin:
            shutil.copy2(os.path.join(BUILD, "vx_tem.so"), self.station.folder)
            self.wav = os.path.join(self.station.folder, "speech.wav")
            self.station.env["NEMBRA_VX_TEM_WAV"] = self.wav
        else:
            self.station.env.update(recording_plugin_into(self.station.folder, self.log))

    def __enter__(self):
        self.station.__enter__()
        self.station.start()
        self.station.wait_port(self.thermo_port)
        self.icon = wait_for("the tray icon", self.find_icon)
        return self

    def __exit__(self, *exc):
        self.station.__exit__(*exc)
        if os.path.exists(self.log):
            os.unlink(self.log)

    def find_icon(self):
        return self.desktop.embedded_icon()

    def icon_pixels(self, shot=None):
        shot = shot or self.desktop.screenshot()
        return shot.block(self.icon["x"] + 3, self.icon["y"] + 2, 16, 16)

    def click_icon(self, button=1, repeat=1):
        self.desktop.click(self.icon["x"] + 11, self.icon["y"] + 10, button, repeat)

    def notice(self):
        """The notice's geometry while it is on screen, else None."""
        for window in self.desktop.window_ids('"usb"'):
            info = self.desktop.info(window)
            if info and info["viewable"]:
                return info
        return None

    def calls(self):
        return read_calls(self.log)

    def watch_notice_until_gone(self):
        """Follows one notice from its appearance to its end and checks on the
        way that the plug-in is not called while it is on screen. Returns the
        geometries seen."""
        wait_for("the notice", self.notice)
        seen = []
        while True:
            calls = self.calls()  # first the log, then the window: race-free
            info = self.notice()
            if info is None:
                return seen
            self.test.assertEqual(calls, [], "the plug-in ran while the notice was on screen")
            seen.append(info)


def close_to(color, expected, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(color, expected))


class TrayTest(unittest.TestCase):
    def session(self, desktop, devices=None):
        s = ShellSession(desktop, devices)
        s.test = self
        return s

    @staticmethod
    def pictures_until(s, pictures):
        """The pictures among `pictures` that the icon shows, in order, until
        it shows the last one. The station is held while the screen is read."""
        seen = []

        def look():
            s.station.proc.send_signal(signal.SIGSTOP)
            try:
                pixels = s.icon_pixels()
            finally:
                s.station.proc.send_signal(signal.SIGCONT)
            if pixels in pictures and (not seen or seen[-1] != pixels):
                seen.append(pixels)
            return seen and seen[-1] == pictures[-1]

        wait_for("the last picture", look, interval=0)
        return seen

    def test_icon_shows_a_white_x_then_the_temperature(self):
        x, zero = expected_icon("X"), expected_icon("0°")
        with XDesktop() as desktop:
            # The X stands from start until the first display refresh, about a
            # second; a start too slow to show it in time is tried again.
            for attempt in range(3):
                with self.session(desktop) as s:
                    seen = self.pictures_until(s, [x, zero])
                    if seen[0] != x and attempt < 2:
                        continue
                    self.assertEqual(seen, [x, zero])

                    # A new tray host gets the icon again, with its last picture.
                    desktop.restart_tray()
                    s.icon = wait_for("the icon in the new tray", s.find_icon)
                    wait_for("its picture", lambda: s.icon_pixels() == zero)
                    break

    def test_reading_on_the_icon_and_the_removal_balloon_over_it(self):
        thermometer = ScriptedStation.plug_command("thermo", 0x0000, 0x0003, "Термометр", "T-1")
        with XDesktop() as desktop, self.session(desktop, [thermometer]) as s:
            minus_five = expected_icon("-5°")
            s.station.report("thermo", [0x00, 0x0E, 0x01])  # -5 °C
            wait_for("-5° on the icon", lambda: s.icon_pixels() == minus_five)
            before = set(desktop.window_ids('"nembra"'))
            s.station.unplug("thermo")
            balloon = wait_for("the removal balloon", lambda: self.new_viewable(desktop, before))
            # Over the icon, at the top right of the screen, below the tray.
            self.assertGreater(balloon["x"] + balloon["width"], s.icon["x"])
            self.assertLess(balloon["y"], s.icon["y"] + 60)
            self.assertEqual(s.station.stop(), 0)

    def test_click_shows_the_notice_then_calls_the_plugin_once(self):
        with XDesktop(compositor=True) as desktop, self.session(desktop) as s:
            s.click_icon(repeat=2)  # a double click counts once
            wait_for("the notice", s.notice)
            # Mid-hold the notice sits at the bottom right, above nothing.
            held = wait_for("the notice at rest", lambda: (lambda i: i if i and i["x"] == 1024 - 250 else None)(s.notice()))
            shot = desktop.screenshot()
            self.assertEqual((held["y"], held["width"], held["height"]), (768 - 80, 250, 80))
            self.assertIsNotNone(s.notice(), "the screenshot was taken during the hold")
            corner = (held["x"] + 3, held["y"] + 77)  # below the text
            inside = shot.pixel(*corner)
            # The web pages answer while the notice is on screen.
            conn = http.client.HTTPConnection("127.0.0.1", s.thermo_port, timeout=30)
            conn.request("GET", "/")
            self.assertEqual(conn.getresponse().status, 200)
            conn.close()
            self.assertIsNotNone(s.notice(), "the page came while the notice was still there")
            self.assertEqual(s.calls(), [])

            s.watch_notice_until_gone()
            wait_for("the plug-in call", s.calls)
            # Whatever lies under the notice, it shows through at 200/255.
            under = desktop.screenshot().pixel(*corner)
            blend = tuple(round(c * NOTICE_ALPHA + u * (1 - NOTICE_ALPHA)) for c, u in zip(NOTICE_COLOR, under))
            self.assertTrue(close_to(inside, blend), f"{inside} is not {blend} (under it {under})")

            # The hot key as a marker: by the time its call is in, a second
            # notice from the double click would be on screen.
            desktop.key("super+1")
            wait_for("the hot key's call", lambda: len(s.calls()) == 2)
            self.assertIsNone(s.notice())
            self.assertEqual(s.calls(), [(0, 2), (0, 2)])

    def test_menu_about_and_exit(self):
        with XDesktop() as desktop, self.session(desktop) as s:
            before = set(desktop.window_ids('"nembra"'))
            menu = self.open_menu(desktop, s, before)
            self.assertGreater(menu["height"], 40)
            desktop.key("Down", "Down", "Return")  # About (the separator is skipped)
            balloon = wait_for("the About balloon", lambda: self.new_viewable(desktop, before))
            # It partly covers the icon; a click on it closes it.
            desktop.click(balloon["x"] + 20, balloon["y"] + balloon["height"] - 20)
            wait_for("the balloon to close", lambda: not self.new_viewable(desktop, before))

            s.click_icon(button=3)
            wait_for("the menu", lambda: self.new_viewable(desktop, before))
            desktop.key("Up", "Return")  # Exit, the last item
            self.assertEqual(s.station.wait(timeout=30), 0, s.station.stderr)
            self.assertIsNone(s.find_icon())
            self.assertNotIn('"nembra"', desktop.tree())

    def open_menu(self, desktop, s, before):
        """Right-clicks the icon until its menu shows, as a user would: under a
        sanitizer on a busy machine the first click can come while the tray
        host still lays the icon out."""
        for _ in range(3):
            s.icon = wait_for("the tray icon", s.find_icon)
            s.click_icon(button=3)
            menu = harness.wait_for(lambda: self.new_viewable(desktop, before), 5.0, 0.05)
            if menu:
                return menu
        raise AssertionError("timed out waiting for the menu")

    @staticmethod
    def new_viewable(desktop, before):
        for window in set(desktop.window_ids('"nembra"')) - before:
            info = desktop.info(window)
            if info and info["viewable"]:
                return info
        return None


class NotStartedTest(unittest.TestCase):
    """At a desktop login nobody reads standard error: a port that cannot be
    opened is shown in a box, and still told on standard error."""

    def test_a_port_in_use_is_shown_in_a_box(self):
        with socket.socket() as taken:
            taken.bind(("0.0.0.0", 0))
            taken.listen()
            entries = default_entries(taken.getsockname()[1], free_port())
            with XDesktop() as desktop, Station(entries, env=desktop.env) as station:
                station.start()
                box = wait_for("the error box", lambda: TrayTest.new_viewable(desktop, set()))
                self.assertIsNone(station.proc.poll(), "the box waits for the user")
                self.assertGreater(box["width"], 100)
                desktop.key("Return")
                self.assertEqual(station.wait(timeout=30), 0)
                self.assertIn(f"nembra: not started: cannot listen on port {taken.getsockname()[1]}: ",
                              station.stderr.decode())


class StaleDisplayTest(unittest.TestCase):
    """A display named in the environment that nothing answers on, as after a
    session has ended: the station runs headless."""

    def test_a_display_that_cannot_be_opened_gives_a_headless_run(self):
        x = unused_x_display()
        with tempfile.TemporaryDirectory(prefix="nembra-runtime-") as runtime:
            left_behind = os.path.join(runtime, "wayland-left")
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as stale:
                stale.bind(left_behind)  # a socket file no compositor listens on
                cases = [
                    ({"DISPLAY": x}, x),
                    ({"WAYLAND_DISPLAY": "wayland-gone"}, "wayland-gone"),
                    ({"WAYLAND_DISPLAY": left_behind}, left_behind),
                    ({"DISPLAY": x, "WAYLAND_DISPLAY": "wayland-left"}, f"{x} or wayland-left"),
                ]
                for env, named in cases:
                    with self.subTest(env=env):
                        self.check_headless({"XDG_RUNTIME_DIR": runtime, **env}, named)

    def check_headless(self, env, named):
        thermo, camera = free_port(), free_port()
        with Station(default_entries(thermo, camera), env=env) as station:
            station.env.pop("QT_QPA_PLATFORM", None)
            station.start()
            station.wait_port(thermo)
            station.wait_port(camera)
            for port in (thermo, camera):
                self.assertTrue(fetch(port).startswith(b"HTTP/1.0 200"), port)
            self.assertEqual(station.stop(), 0, station.stderr)
            about_display = [line for line in station.stderr.decode().splitlines() if "display" in line]
            self.assertEqual(about_display, [f"nembra: cannot open the display {named}; running headless"])


def unused_x_display():
    """A display name no X server of this machine has."""
    number = 99
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


if __name__ == "__main__":
    unittest.main()
