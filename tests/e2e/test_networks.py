"""The weather networks with the real station: a 1-wire probe at -20.6 °C
gives the shown reading, and each network's fake (tests/fakes/fake_networks.py)
checks what arrives. One station uploads to every network with good
accounts; another meets a refused login, a 429, a stalled server and a
refused amateur callsign side by side; a third has CWOP on but no location.
They run together for a little over one Weather Underground interval. The
first two keep a history, whose page lists each network's last success."""

import contextlib
import datetime
import re
import shutil
import sqlite3
import tempfile
import time
import unittest

from fake_certs import temporary_certs
from fake_networks import FakeAprsIs, FakeWeatherNetworks
from prometheus_client.parser import text_string_to_metric_families

from station import Station, default_entries, fake_w1_probe, fetch, free_port, wait_for

PROBE = "28-0316a279d6ff"
WU_INTERVAL = 60  # Weather Underground's minimum, and its default
LOCATION = {"Station_latitude": "51.4778", "Station_longitude": "-0.0015", "Station_elevation": "46"}
SECRETS = ("aw pass", "not it", "wu-key", "pws key", "windy-pass", "wrong-key", "owm-key", "bad-key")


def rounds(port):
    text = fetch(port, b"GET /metrics HTTP/1.0\r\n\r\n").split(b"\r\n\r\n", 1)[1].decode()
    return {(s.labels["target"], s.labels["result"]): s.value
            for family in text_string_to_metric_families(text) for s in family.samples
            if s.name == "nembra_publish_rounds_total"}


def network_entries(https_port, aprs_port, ca, http_port, wu=("KXXTOWN12", "wu-key&1"), pws=("PWSTATION", "pws key"),
                    wow=("1234abcd", "123456"), windy=("st-1", "windy-pass"), cwop=("CW1234", "-1"), owm=("5ed21a12cd", "owm-key"),
                    awekas=("awuser", "aw pass")):
    host = f"localhost:{https_port}"
    return {
        "WU": "1", "WU_id": wu[0], "WU_key": wu[1], "WU_host": host, "WU_ca": ca,
        "PWSweather": "1", "PWSweather_id": pws[0], "PWSweather_key": pws[1], "PWSweather_host": host,
        "PWSweather_ca": ca,
        "WOW": "1", "WOW_site": wow[0], "WOW_key": wow[1], "WOW_host": host, "WOW_ca": ca,
        "Windy": "1", "Windy_station": windy[0], "Windy_pass": windy[1], "Windy_host": host, "Windy_ca": ca,
        "OWM": "1", "OWM_station": owm[0], "OWM_key": owm[1], "OWM_host": host, "OWM_ca": ca,
        "AWEKAS": "1", "AWEKAS_login": awekas[0], "AWEKAS_pass": awekas[1], "AWEKAS_host": f"127.0.0.1:{http_port}",
        "CWOP": "1", "CWOP_call": cwop[0], "CWOP_passcode": cwop[1], "CWOP_host": f"127.0.0.1:{aprs_port}",
    }


def upload_rows(port):
    """The history page's list of upload targets: title -> (last success, mark)."""
    page = fetch(port).split(b"\r\n\r\n", 1)[1].decode()
    section = re.search(r"<h2>Отправка данных</h2>(.*?)</section>", page)
    assert section, "no upload list on the history page"
    assert section.start() < page.index("<footer>"), "the list comes before the footer"
    return {title: (when, mark) for title, when, mark in
            re.findall(r"<tr><td>([^<]*)</td><td>([^<]*)</td><td>(.*?)</td></tr>", section.group(1))}


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)


class WeatherNetworks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        stack = contextlib.ExitStack()
        cls.addClassCleanup(stack.close)
        certs = temporary_certs(stack)
        cls.web = stack.enter_context(FakeWeatherNetworks(certs["server"]))
        cls.aprs = stack.enter_context(FakeAprsIs())
        cls.plain = stack.enter_context(FakeWeatherNetworks())
        cls.sysfs = tempfile.mkdtemp(prefix="nembra-sysfs-")
        stack.callback(shutil.rmtree, cls.sysfs, True)
        cls.probe = fake_w1_probe(cls.sysfs, PROBE, -20600)

        ca = certs["ca"]
        cls.ports = {name: (free_port(), free_port()) for name in ("good", "trouble", "no_location")}
        settings = {
            "good": {**network_entries(cls.web.port, cls.aprs.port, ca, cls.plain.port), **LOCATION},
            "trouble": {**network_entries(cls.web.port, cls.aprs.port, ca, cls.plain.port, wu=("KXXTOWN99", "wrong-key"),
                                          pws=("PWSTATION2", "pws key"), wow=("busy", "654321"),
                                          windy=("stall", "x"),
                                          cwop=("N0CALL", "12345"), owm=("5ed21a12cd", "bad-key"),
                                          awekas=("awuser", "not it")),
                        **LOCATION},
            "no_location": {"CWOP": "1", "CWOP_call": "CW9999", "CWOP_host": f"127.0.0.1:{cls.aprs.port}"},
        }
        cls.stations = {}
        for name, extra in settings.items():
            thermo, history = cls.ports[name]
            # The third station keeps no history: its page port serves /metrics only.
            keeps_history = name != "no_location"
            entries = default_entries(thermo, free_port(), history, History="1" if keeps_history else "0")
            entries += [f"{k}={v}" for k, v in extra.items()]
            cls.stations[name] = stack.enter_context(
                Station(entries, files=("nembra-history.so",) if keeps_history else (),
                        env={"NEMBRA_SYSFS_ROOT": cls.sysfs}))
        cls.started = time.monotonic()
        for station in cls.stations.values():
            station.start()
        for name, station in cls.stations.items():
            station.wait_port(cls.ports[name][0])

        # The stalled server holds Windy's worker; the pages and the tick go on.
        assert wait_for(lambda: cls.web.seen("windy", "stall"), 20), "no upload to the stalled server"
        begun = time.monotonic()
        fetch(cls.ports["trouble"][0])
        cls.page_seconds = time.monotonic() - begun

        def second_interval():
            return (len(cls.web.seen("wu", "KXXTOWN12")) >= 2 and len(cls.web.seen("pwsweather", "PWSTATION")) >= 2
                    and len(cls.web.seen("pwsweather", "PWSTATION2")) >= 2
                    and len(cls.web.seen("owm", "5ed21a12cd")) >= 3)
        assert wait_for(second_interval, WU_INTERVAL + 20, interval=0.5), cls.web.uploads
        # Counted once the answer is in.
        wait_for(lambda: min(rounds(cls.ports["good"][1])[(n, "ok")] for n in ("wu", "owm")) >= 2, 10)
        cls.good_rounds = rounds(cls.ports["good"][1])
        cls.trouble_rounds = rounds(cls.ports["trouble"][1])
        cls.upload_rows = {name: upload_rows(cls.ports[name][1]) for name in ("good", "trouble")}
        cls.page_time = datetime.datetime.now()
        begun = time.monotonic()
        cls.codes = {name: station.stop(timeout=30) for name, station in cls.stations.items()}
        cls.stop_seconds = time.monotonic() - begun
        cls.errors = {name: station.stderr.decode() for name, station in cls.stations.items()}
        with contextlib.closing(sqlite3.connect(f"file:{cls.stations['good'].folder}/history.db?mode=ro",
                                                uri=True)) as db:
            cls.stored_uploads = dict(db.execute("SELECT target, last_ok FROM uploads"))
        # The good station again, in its folder, with every network off: the
        # list comes from history.db alone.
        thermo, history = free_port(), free_port()
        again = Station(default_entries(thermo, free_port(), history, History="1"), files=("nembra-history.so",),
                        folder=cls.stations["good"].folder, env={"NEMBRA_SYSFS_ROOT": cls.sysfs})
        with again:
            again.start()
            again.wait_port(history)
            assert wait_for(lambda: b"<footer>" in fetch(history), 10), "no history page after the restart"
            cls.rows_after_restart = upload_rows(history)
            again.stop()

    def test_the_fakes_saw_no_fault(self):
        self.assertEqual(self.web.faults, [])
        self.assertEqual(self.plain.faults, [])
        self.assertEqual(self.aprs.faults, [])

    def test_every_http_network_gets_the_shown_reading_in_its_units(self):
        expected = {
            "wu": {"ID": "KXXTOWN12", "PASSWORD": "wu-key&1", "action": "updateraw", "tempf": "-5.1"},
            "pwsweather": {"ID": "PWSTATION", "PASSWORD": "pws key", "action": "updateraw", "tempf": "-5.1"},
            "wow": {"siteid": "1234abcd", "siteAuthenticationKey": "123456", "tempf": "-5.1"},
            "windy": {"id": "st-1", "temp": "-20.6"},
        }
        station_of = {"wu": "KXXTOWN12", "pwsweather": "PWSTATION", "wow": "1234abcd", "windy": "st-1"}
        for network, fields in expected.items():
            uploads = self.web.seen(network, station_of[network])
            self.assertTrue(uploads, network)
            query = uploads[0].query
            self.assertEqual({k: query.get(k) for k in fields}, fields, network)
            self.assertNotIn("humidity", query, "the probe has no humidity")
            stamp = query.get("dateutc") or query["time"].replace("T", " ").rstrip("Z")
            sent = datetime.datetime.strptime(stamp, "%Y-%m-%d %H:%M:%S")
            self.assertLess(abs((sent - utc_now()).total_seconds()), 300, (network, stamp))
        self.assertEqual(self.web.seen("windy", "st-1")[0].headers["Authorization"], "Bearer windy-pass")
        owm = [u.query for u in self.web.seen("owm", "5ed21a12cd") if u.query["appid"] == "owm-key"]
        self.assertEqual(len(owm), 2, "OpenWeatherMap's minimum is 60 s")
        self.assertEqual({k: owm[0][k] for k in ("station_id", "temperature")},
                         {"station_id": "5ed21a12cd", "temperature": -20.6})
        self.assertNotIn("humidity", owm[0])
        awekas = [u.query for u in self.plain.seen("awekas", "awuser")]
        self.assertEqual(len(awekas), 2, "one accepted, one refused")
        self.assertEqual({k: awekas[0][k] for k in ("temperature", "humidity", "longitude", "latitude")},
                         {"temperature": "-20.6", "humidity": "", "longitude": "-0.0015", "latitude": "51.4778"})
        self.assertRegex(awekas[0]["software"], r"\Anembra_\d+\.\d+\.\d+\Z")

    def test_cwop_gets_the_login_line_and_the_exact_packet(self):
        logins = [login for login in self.aprs.logins() if b" CW1234 " in login]
        self.assertEqual(len(logins), 1)
        self.assertRegex(logins[0], rb"\Auser CW1234 pass -1 vers nembra \d+\.\d+\.\d+\r\n\Z")
        packets = [p for p in self.aprs.packets() if p.startswith(b"CW1234")]
        self.assertEqual(len(packets), 1, "at most one packet in 5 minutes")
        match = re.fullmatch(rb"CW1234>APRS,TCPIP\*:@(\d\d)(\d\d)(\d\d)z5128\.67N/00000\.09W"
                             rb"_\.\.\./\.\.\.g\.\.\.t-05r\.\.\.p\.\.\.P\.\.\.h\.\.b\.\.\.\.\.\r\n", packets[0])
        self.assertTrue(match, packets[0])
        day, hour, minute = (int(g) for g in match.groups())
        now = utc_now()
        self.assertIn((day, hour, minute), {(t.day, t.hour, t.minute)
                                            for t in (now - datetime.timedelta(minutes=m) for m in range(5))})

    def test_weather_underground_uploads_once_per_interval(self):
        times = [u.time for u in self.web.seen("wu", "KXXTOWN12")]
        self.assertEqual(len(times), 2)
        self.assertAlmostEqual(times[1] - times[0], WU_INTERVAL, delta=3)
        # The networks with a 5-minute minimum uploaded once.
        for network, station in (("wow", "1234abcd"), ("windy", "st-1"), ("pwsweather", "PWSTATION")):
            self.assertEqual(len(self.web.seen(network, station)), 1 if network != "pwsweather" else 2, network)
        self.assertEqual(self.good_rounds[("wu", "ok")], 2)
        self.assertEqual(self.good_rounds[("cwop", "ok")], 1)
        self.assertEqual(self.good_rounds[("owm", "ok")], 2)
        self.assertEqual(self.good_rounds[("awekas", "ok")], 1)
        self.assertEqual(sum(v for (target, result), v in self.good_rounds.items() if result == "failed"), 0)

    def test_the_start_tells_each_network_and_its_interval(self):
        errors = self.errors["good"]
        port = self.web.port
        for line in (f"uploading to Weather Underground at https://localhost:{port} every 60 s",
                     f"uploading to PWSweather at https://localhost:{port} every 60 s",
                     f"uploading to Met Office WOW at https://localhost:{port} every 300 s",
                     f"uploading to Windy at https://localhost:{port} every 300 s",
                     f"uploading to OpenWeatherMap at https://localhost:{port} every 60 s",
                     f"uploading to AWEKAS at http://127.0.0.1:{self.plain.port} every 300 s",
                     f"uploading to CWOP at 127.0.0.1:{self.aprs.port} every 300 s"):
            self.assertIn(line + "\n", errors)
        for name, text in self.errors.items():
            for secret in SECRETS:
                self.assertNotIn(secret, text, name)

    def test_a_refused_login_pauses_for_an_hour_with_one_line(self):
        errors = self.errors["trouble"]
        self.assertEqual(len(self.web.seen("wu", "KXXTOWN99")), 1, "paused after the refusal, past one interval")
        self.assertEqual(errors.count("Weather Underground refused the login ("
                                      "INVALIDPASSWORDID|Password or key and/or id are incorrect): paused for an hour\n"),
                         1, errors)
        # An amateur callsign with a wrong passcode stays unverified: no packet.
        self.assertEqual(errors.count("CWOP refused the login (# logresp N0CALL unverified, server T2TEST): "
                                      "paused for an hour\n"), 1, errors)
        self.assertFalse([p for p in self.aprs.packets() if p.startswith(b"N0CALL")])
        self.assertEqual(len([u for u in self.web.seen("owm") if u.query["appid"] == "bad-key"]), 1)
        self.assertIn("OpenWeatherMap refused the login (status 401: ", errors)
        self.assertIn("AWEKAS refused the login (Benutzer/Passwort Fehler): paused for an hour\n", errors)

    def test_a_429_waits_for_the_next_interval(self):
        self.assertEqual(len(self.web.seen("wow", "busy")), 1)
        self.assertIn("Met Office WOW failed: status 429: Too Many Requests (tried again every 300 s; "
                      "told again when it works)\n", self.errors["trouble"])
        self.assertEqual(self.trouble_rounds[("wow", "failed")], 1)

    def test_a_stalled_server_holds_up_nothing_else(self):
        self.assertLess(self.page_seconds, 1.0)
        self.assertEqual(len(self.web.seen("windy", "stall")), 1)
        # The other networks of the same station went on meanwhile.
        self.assertEqual(len(self.web.seen("pwsweather", "PWSTATION2")), 2)
        self.assertEqual(self.codes["trouble"], 0)
        self.assertLess(self.stop_seconds, 10, "the stop gives up the stalled upload")

    def test_the_history_page_lists_each_networks_last_success(self):
        good, trouble = self.upload_rows["good"], self.upload_rows["trouble"]
        titles = ["Weather Underground", "PWSweather", "Met Office WOW", "CWOP", "Windy", "OpenWeatherMap", "AWEKAS"]
        self.assertEqual(list(good), titles, "the networks in the table's order; the microblog and FTP are off")
        for title, (when, mark) in good.items():
            shown = datetime.datetime.strptime(when, "%d.%m.%Y %H:%M")  # local time
            self.assertLess(abs((shown - self.page_time).total_seconds()), 180, (title, when))
            self.assertEqual(mark, "", title)
        # A refused login has no success and is marked, and so has a 429; the
        # stalled upload has none either; another account of the same fake works.
        self.assertEqual(trouble["Weather Underground"], ("ещё не было", "<b>ошибка</b>"))
        self.assertEqual(trouble["OpenWeatherMap"], ("ещё не было", "<b>ошибка</b>"))
        self.assertEqual(trouble["Met Office WOW"], ("ещё не было", "<b>ошибка</b>"))
        self.assertEqual(trouble["Windy"][0], "ещё не было")
        self.assertRegex(trouble["PWSweather"][0], r"\A\d\d\.\d\d\.\d{4} \d\d:\d\d\Z")
        # history.db keeps them for the next start.
        self.assertEqual(sorted(self.stored_uploads), sorted(["wu", "pwsweather", "wow", "cwop", "windy", "owm", "awekas"]))
        now = datetime.datetime.now(datetime.timezone.utc).timestamp()
        for target, last_ok in self.stored_uploads.items():
            self.assertLess(now - last_ok, 300, target)
        # Listed after a restart without them, in the order of their names.
        self.assertEqual(list(self.rows_after_restart), ["AWEKAS", "CWOP", "OpenWeatherMap", "PWSweather", "Windy",
                                                         "Met Office WOW", "Weather Underground"])
        stored_wu = datetime.datetime.fromtimestamp(self.stored_uploads["wu"]).strftime("%d.%m.%Y %H:%M")
        self.assertEqual(self.rows_after_restart["Weather Underground"], (stored_wu, ""))

    def test_a_network_that_needs_a_location_stays_off_without_one(self):
        self.assertEqual(self.codes["no_location"], 0)
        self.assertIn("CWOP stays off: Station_latitude and Station_longitude must be set\n",
                      self.errors["no_location"])
        self.assertNotIn(b"CW9999", b"".join(self.aprs.logins()))


if __name__ == "__main__":
    unittest.main()
