"""The alert channels' module in a headless station (MQTT off): loaded when
a channel's address is set, said in one line when its settings cannot work
or it is not installed, and never in the way of the pages or of the stop.
What each channel sends is tested against real peers in
tests/alerts/test_alert_network.cpp."""

import unittest

from station import Station, default_entries, fetch, free_port

ALERTS = ("nembra-alerts.so",)


def entries(thermo, camera, **alert):
    return default_entries(thermo, camera, MQTT="0", **alert)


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


if __name__ == "__main__":
    unittest.main()
