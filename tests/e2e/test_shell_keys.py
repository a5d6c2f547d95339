"""The Super+1 hot key of the real program under Xvfb."""

import os
import time
import unittest

from test_shell_tray import ShellSession
from test_shell_x11 import XDesktop, wait_for


class HotKeyTest(unittest.TestCase):
    def session(self, desktop):
        s = ShellSession(desktop)
        s.test = self
        return s

    def press_and_count(self, desktop, s, expected):
        desktop.key("super+1")
        wait_for(f"call {expected}", lambda: len(s.calls()) >= expected)
        self.assertEqual(len(s.calls()), expected)

    def test_one_call_per_press_also_held_and_with_numlock(self):
        with XDesktop() as desktop, self.session(desktop) as s:
            self.press_and_count(desktop, s, 1)
            # Held down, the key repeats; still one call. The next press is
            # the marker: any call from the repeats would come before its own.
            desktop.run("xdotool", "keydown", "super+1")
            time.sleep(1.5)
            desktop.run("xdotool", "keyup", "super+1")
            self.press_and_count(desktop, s, 3)
            desktop.key("Num_Lock")
            self.press_and_count(desktop, s, 4)
            desktop.key("Num_Lock", "Caps_Lock")
            self.press_and_count(desktop, s, 5)
            desktop.key("Caps_Lock")
            self.assertEqual(set(s.calls()), {(0, 2)})

    def test_hot_key_is_served_while_the_notice_moves(self):
        with XDesktop() as desktop, self.session(desktop) as s:
            s.click_icon()
            wait_for("the notice", s.notice)
            desktop.key("super+1")
            wait_for("the hot key's call", s.calls)
            self.assertIsNotNone(s.notice(), "the call came while the notice was on screen")
            self.assertEqual(s.calls(), [(0, 2)])
            wait_for("the notice to go", lambda: not s.notice())
            wait_for("the notice's own call", lambda: len(s.calls()) == 2)

    def test_a_grab_held_by_another_program_is_left_alone(self):
        with XDesktop() as desktop, self.session(desktop) as first, self.session(desktop) as second:
            desktop.key("super+1")
            wait_for("the first station's call", first.calls)
            self.assertIsNone(second.station.proc.poll())
            # The second station holds no grab, so Super+1 stays the first one's
            # after the second has gone.
            self.assertEqual(second.station.stop(), 0)
            self.press_and_count(desktop, first, 2)
            self.assertEqual(second.calls(), [])

    def test_shipped_plugin_speaks_on_the_hot_key(self):
        with XDesktop() as desktop, ShellSession(desktop, shipped_plugin=True) as s:
            for _ in range(2):  # the second time after a full unload
                desktop.key("super+1")
                wait_for("the speech", lambda: os.path.exists(s.wav) and os.path.getsize(s.wav) > 44)
                with open(s.wav, "rb") as f:
                    self.assertEqual(f.read(4), b"RIFF")
                os.unlink(s.wav)
            self.assertEqual(s.station.stop(), 0)


if __name__ == "__main__":
    unittest.main()
