"""The package's maintainer scripts, run as dpkg runs them, with stubs of
systemctl, deb-systemd-invoke, deb-systemd-helper, systemd-sysusers, udevadm
and setcap first on PATH that write down each call. Each sequence runs in a
mount namespace of its own with a fresh /run, with or without
/run/systemd/system (how the scripts tell that systemd is the init), so the
machine's own /run and services are never touched.

What must hold: an upgrade (postinst "configure <old version>") reloads the
units and restarts the service if it runs; a fresh install never starts it;
only a removal stops and disables it. Every configure gives the program the
capability to open ports below 1024 again (dpkg does not keep it), and a
setcap that fails costs one line, not the install."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "packaging", "debian")
STUBS = ("systemctl", "deb-systemd-invoke", "deb-systemd-helper", "systemd-sysusers", "udevadm", "setcap")

SETCAP = "setcap cap_net_bind_service=+ep /usr/lib/nembra/nembra"
USER_AND_RULES = [SETCAP, "systemd-sysusers nembra.conf", "udevadm control --reload-rules",
                  "udevadm trigger --subsystem-match=hidraw"]
RELOAD = "systemctl --system daemon-reload"
RESTART = "deb-systemd-invoke try-restart nembra.service"


def can_unshare():
    return shutil.which("unshare") and subprocess.run(
        ["unshare", "--mount", "true"], capture_output=True).returncode == 0


@unittest.skipUnless(can_unshare(), "no mount namespace here (needs root)")
class MaintainerScripts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="nembra-maint-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.log = os.path.join(self.folder, "calls")
        stubs = os.path.join(self.folder, "bin")
        os.mkdir(stubs)
        for name in STUBS:
            path = os.path.join(stubs, name)
            with open(path, "w") as f:
                f.write(f'#!/bin/sh\necho "{name} $*" >> "$CALLS"\n')
            os.chmod(path, 0o755)
        self.stubs = stubs
        self.path = f"{stubs}:/usr/sbin:/usr/bin:/sbin:/bin"

    def fail_tool(self, name):
        """The stub of `name` writes down its call, then fails."""
        with open(os.path.join(self.stubs, name), "a") as f:
            f.write("echo 'Failed to set capabilities on file' >&2\nexit 1\n")

    def run_sequence(self, steps, systemd):
        """steps: (script, arguments...) in dpkg's order; returns the calls."""
        return self.run_with_stderr(steps, systemd)[0]

    def run_with_stderr(self, steps, systemd):
        """The calls and what the scripts wrote on standard error."""
        open(self.log, "w").close()
        lines = ["set -e", "mount -t tmpfs nembra-run /run"]
        if systemd:
            lines.append("mkdir -p /run/systemd/system")
        for script, *args in steps:
            lines.append(" ".join(["sh", os.path.join(SCRIPTS, script), *args]))
        done = subprocess.run(["unshare", "--mount", "sh", "-c", "\n".join(lines)], capture_output=True, text=True,
                              env={"PATH": self.path, "CALLS": self.log}, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.log) as f:
            return f.read().splitlines(), done.stderr

    def test_each_sequence_makes_the_calls_debian_makes(self):
        cases = (
            ("fresh install: the service is not started", [("postinst", "configure", "")], True,
             USER_AND_RULES + [RELOAD]),
            # dpkg: the old prerm "upgrade", then the new postinst "configure <old>".
            ("upgrade: the running service restarts on the new program",
             [("prerm", "upgrade", "1.3.0"), ("postinst", "configure", "1.2.0")], True,
             USER_AND_RULES + [RELOAD, RESTART]),
            ("upgrade without systemd", [("prerm", "upgrade", "1.3.0"), ("postinst", "configure", "1.2.0")], False,
             USER_AND_RULES),
            ("remove: stopped and disabled", [("prerm", "remove"), ("postrm", "remove")], True,
             ["deb-systemd-invoke stop nembra.service", "deb-systemd-helper disable nembra.service", RELOAD]),
            ("remove without systemd", [("prerm", "remove"), ("postrm", "remove")], False,
             ["deb-systemd-helper disable nembra.service"]),
            ("purge", [("postrm", "purge")], True, [RELOAD]),
        )
        for name, steps, systemd, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.run_sequence(steps, systemd), expected)

    # A file system without extended attributes: the capability cannot be
    # set, the rest of the configure runs and the install succeeds.
    def test_a_failing_setcap_is_one_line_and_the_install_goes_on(self):
        self.fail_tool("setcap")
        calls, stderr = self.run_with_stderr([("postinst", "configure", "1.2.0")], True)
        self.assertEqual(calls, USER_AND_RULES + [RELOAD, RESTART])
        self.assertEqual(len(stderr.splitlines()), 1, stderr)
        self.assertRegex(stderr, r"^nembra: could not give /usr/lib/nembra/nembra the capability .* ports below 1024")

    def test_a_missing_setcap_is_tolerated_too(self):
        if os.path.exists("/bin/setcap"):
            self.skipTest("/bin/setcap exists here")
        os.remove(os.path.join(self.stubs, "setcap"))
        self.path = f"{self.stubs}:/bin"  # no sbin: no setcap anywhere
        calls, stderr = self.run_with_stderr([("postinst", "configure", "")], True)
        self.assertEqual(calls, USER_AND_RULES[1:] + [RELOAD])
        self.assertEqual(len(stderr.splitlines()), 1, stderr)

if __name__ == "__main__":
    unittest.main()
