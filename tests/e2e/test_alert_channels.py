"""The alert channels' module in a headless station (MQTT off): loaded when
a channel's address is set, said in one line when its settings cannot work
or it is not installed, never in the way of the pages or of the stop, and a
push service that never answers delays not the webhook.
What each channel sends is tested against real peers in
tests/alerts/test_alert_network.cpp."""

import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from station import Station, default_entries, fake_w1_probe, fetch, free_port, wait_for

ALERTS = ("nembra-alerts.so",)


def entries(thermo, camera, **alert):
    return default_entries(thermo, camera, MQTT="0", **alert)


def first_record(folder, kind):
    """The path of the fake peers' first record of `kind`, or None."""
    found = sorted(glob.glob(os.path.join(folder, f"{kind}-*.txt")))
    return found[0] if found else None


class AlertChannels(unittest.TestCase):
    def run_station(self, alert, files=ALERTS):
        thermo, camera = free_port(), free_port()
        with Station(entries(thermo, camera, **alert), files=files) as station:
            station.start()
            station.wait_port(thermo)
            page = fetch(thermo)
            self.assertIn(b"200", page.split(b"\r\n", 1)[0])
            self.assertEqual(station.stop(timeout=10), 0)
            return station.stderr.decode("utf-8", "replace")

    def test_a_channel_that_cannot_work_is_one_line_and_the_station_serves_on(self):
        cases = [
            ("no sender", {"Alert_mail_url": "smtp://localhost:1", "Alert_mail_to": "a@example.org",
                           "Alert_mail_pass": "s3cret-pass"}, ALERTS, "Alert_mail_from is empty"),
            ("not smtp", {"Alert_mail_url": "http://localhost:1", "Alert_mail_from": "s@example.org",
                          "Alert_mail_to": "a@example.org"}, ALERTS, "smtp:// or smtps://"),
            ("not installed", {"Alert_webhook_url": "http://127.0.0.1:1/hook"}, (), "nembra-alerts.so is not installed"),
        ]
        for name, alert, files, reason in cases:
            with self.subTest(name):
                err = self.run_station(alert, files)
                lines = [line for line in err.splitlines() if "alerts" in line]
                self.assertEqual(len(lines), 1, err)
                self.assertIn("running without alerts", lines[0])
                self.assertIn(reason, lines[0])
                self.assertNotIn("s3cret-pass", err)

    def test_loaded_when_a_channel_is_set_and_quiet_while_nothing_is_raised(self):
        for alert in ({"Alert_webhook_url": "http://127.0.0.1:1/hook"},
                      {"Alert_ntfy_url": "https://127.0.0.1:1/topic", "Alert_ntfy_token": "tk_secret"}, {}):
            with self.subTest(alert):
                err = self.run_station(alert)
                self.assertNotIn("alerts", err)
                self.assertNotIn("tk_secret", err)

    def test_a_push_service_that_never_answers_delays_not_the_webhook(self):
        peers = tempfile.mkdtemp(prefix="nembra-alert-peers-")
        self.addCleanup(shutil.rmtree, peers, True)
        fake = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(harness.__file__),
                                 "fake_alert_peers.py"), "--serve", peers], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(fake.wait, 10)
        self.addCleanup(fake.stdin.close)
        self.addCleanup(fake.stdout.close)
        http_port = dict(fake.stdout.readline().split(" ", 1) for _ in range(4))["HTTP_PORT"].strip()
        sysfs = tempfile.mkdtemp(prefix="nembra-sysfs-")
        self.addCleanup(shutil.rmtree, sysfs, True)
        fake_w1_probe(sysfs, "28-0316a279d6ff", 25000)  # over the limit from the first read
        thermo, camera = free_port(), free_port()
        base = f"http://127.0.0.1:{http_port}"
        alert = {"Alert_ntfy_url": f"{base}/hang", "Alert_webhook_url": f"{base}/hook",
                 "Alert_w1-28-0316a279d6ff_above": "20"}
        with Station(entries(thermo, camera, **alert), files=ALERTS, env={"NEMBRA_SYSFS_ROOT": sysfs}) as station:
            station.start()
            station.wait_port(thermo)
            hook = wait_for(lambda: first_record(peers, "http"), 10)
            push = wait_for(lambda: first_record(peers, "hang"), 10)
            self.assertIsNotNone(hook)
            self.assertIsNotNone(push)
            # The push hangs for its 30 s limit; the webhook does not wait for it.
            self.assertLess(abs(os.path.getmtime(hook) - os.path.getmtime(push)), 10.0)
            with open(hook, "rb") as f:
                event = json.loads(f.read().split(b"\n\n", 1)[1])
            self.assertEqual((event["kind"], event["sensor"]), ("above", "w1-28-0316a279d6ff"))
            self.assertEqual(station.stop(timeout=10), 0)
        self.assertNotIn("alerts: webhook", station.stderr.decode("utf-8", "replace"))


if __name__ == "__main__":
    unittest.main()
