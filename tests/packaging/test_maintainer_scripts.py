"""The package's maintainer scripts, run as dpkg runs them, with stubs of
systemctl, deb-systemd-invoke, deb-systemd-helper, systemd-sysusers and
udevadm first on PATH that write down each call. Each sequence runs in a
mount namespace of its own with a fresh /run, with or without
/run/systemd/system (how the scripts tell that systemd is the init), so the
machine's own /run and services are never touched.

What must hold: an upgrade (postinst "configure <old version>") reloads the
units and restarts the service if it runs; a fresh install never starts it;
only a removal stops and disables it."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "packaging", "debian")
STUBS = ("systemctl", "deb-systemd-invoke", "deb-systemd-helper", "systemd-sysusers", "udevadm")

USER_AND_RULES = ["systemd-sysusers nembra.conf", "udevadm control --reload-rules",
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
        self.path = f"{stubs}:/usr/sbin:/usr/bin:/sbin:/bin"

    def run_sequence(self, steps, systemd):
        """steps: (script, arguments...) in dpkg's order; returns the calls."""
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
            return f.read().splitlines()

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


if __name__ == "__main__":
    unittest.main()
