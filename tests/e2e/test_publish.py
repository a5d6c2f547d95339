"""Publishing with the real station: the microblog login and posts against
the fake HTTPS service, the report upload against pyftpdlib.

PublishingRounds runs every scenario in a station of its own, all side by
side, for two publishing rounds (about a minute), then checks what each peer
saw. StartupLogin covers the logins that end the program at once."""

import contextlib
import datetime
import os
import resource
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from fake_certs import make_certs, temporary_certs
from fake_ftp import PASSWORD as FTP_PASSWORD, USER as FTP_USER, FakeFtp
from fake_microblog import TOKEN, FakeMicroblog
from prometheus_client.parser import text_string_to_metric_families

from station import Station, default_entries, fetch, free_port, wait_for

USER_AGENT = "Mozilla/3.0 (compatible; Indy Library)"
BLOG_LOGIN = "Метео станция"
BLOG_PASSWORD = "пар&оль+=1"
# formValueEncode by hand: UTF-8 escapes for Cyrillic and the blank, & + = escaped.
BLOG_LOGIN_FORM = "%D0%9C%D0%B5%D1%82%D0%B5%D0%BE%20%D1%81%D1%82%D0%B0%D0%BD%D1%86%D0%B8%D1%8F"
BLOG_PASSWORD_FORM = "%D0%BF%D0%B0%D1%80%26%D0%BE%D0%BB%D1%8C%2B%3D1"
TOKEN_FORM = "Tok3n-0f_the%2Bform/20"
STATUS_TAIL = ("%D0%B3.%D0%92%D0%B5%D1%80%D0%B1%D0%BE%D0%B2%D1%81%D0%BA,%20"
               "%D0%BE%D0%BB%D1%8C%D1%85%D0%B8%200%C2%B0%D0%A1")
EMPTY_STATUS_FIELDS = ("&tweet[in_reply_to_status_id]=&tweet[lat]=&tweet[long]="
                       "&tweet[place_id]=&tweet[display_coordinates]=")
LOCATION = "Украина, г.Вербовск, ольхи (р-н маг.Вереск)".encode("cp1251")
ROUND_TIMEOUT = 120  # seconds from the start for two rounds of every station


def ftp_entries(port, password=FTP_PASSWORD, host="127.0.0.1"):
    return {"FTP": "1", "FTP_host": host, "FTP_port": str(port), "FTP_login": FTP_USER, "FTP_pass": password}


def blog_entries(port, ca, twitter="1"):
    return {"Twitter": twitter, "Twitter_login": BLOG_LOGIN, "Twitter_pass": BLOG_PASSWORD,
            "Twitter_host": f"localhost:{port}", "Twitter_ca": ca}


def publish_rounds(port):
    """The nembra_publish_rounds_total samples of /metrics on the history
    port: {(target, result): count}."""
    answer = fetch(port, b"GET /metrics HTTP/1.0\r\n\r\n")
    text = answer[answer.index(b"\r\n\r\n") + 4:].decode()
    return {(s.labels["target"], s.labels["result"]): s.value
            for family in text_string_to_metric_families(text) for s in family.samples
            if s.name == "nembra_publish_rounds_total"}


def limit_file_size(size):
    """For the station's process: writes past `size` bytes fail with EFBIG
    instead of raising SIGXFSZ."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limit


def station_with(**settings):
    # Twitter_host and Twitter_ca are not among the default lines.
    entries = default_entries(free_port(), free_port(), settings.get("WEB-ServerH Port"),
                              **{k: v for k, v in settings.items() if k in ("Twitter", "Twitter_login",
                                 "Twitter_pass", "FTP", "FTP_host", "FTP_port", "FTP_login", "FTP_pass")})
    entries += [f"{k}={v}" for k, v in settings.items() if k in ("Twitter_host", "Twitter_ca")]
    # /metrics on the history port counts the rounds; the history module comes along.
    return Station(entries, files=("nembra-history.so",) if "WEB-ServerH Port" in settings else ())


class PublishingRounds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        stack = contextlib.ExitStack()
        cls.addClassCleanup(stack.close)
        certs = temporary_certs(stack)

        cls.blog = stack.enter_context(FakeMicroblog(certs["server"]))
        cls.no_home_blog = stack.enter_context(FakeMicroblog(certs["server"], shows_home=False))
        cls.unused_blog = stack.enter_context(FakeMicroblog(certs["server"]))
        cls.ftp = stack.enter_context(FakeFtp())
        cls.ftp_refusing = stack.enter_context(FakeFtp())
        cls.ftp_no_cnt = stack.enter_context(FakeFtp(with_cnt=False))
        cls.ftp_no_data = stack.enter_context(FakeFtp(mode="no_data"))
        cls.ftp_silent = stack.enter_context(FakeFtp(mode="silent"))
        cls.ftp_old_report = stack.enter_context(FakeFtp())

        ca = certs["ca"]
        cls.history_ports = {"both": free_port(), "wrong_password": free_port()}
        scenarios = {
            "both": {**blog_entries(cls.blog.port, ca), **ftp_entries(cls.ftp.port),
                     "WEB-ServerH Port": cls.history_ports["both"]},
            "wrong_password": {**ftp_entries(cls.ftp_refusing.port, password="wrong"),
                               "WEB-ServerH Port": cls.history_ports["wrong_password"]},
            "no_cnt": ftp_entries(cls.ftp_no_cnt.port),
            "no_data": ftp_entries(cls.ftp_no_data.port),
            "down": ftp_entries(free_port()),
            "no_host": ftp_entries("", host=""),
            "no_home": blog_entries(cls.no_home_blog.port, "ca.pem"),  # beside the station
            "not_exactly_1": {**blog_entries(cls.unused_blog.port, ca, twitter="1 "), "FTP": "1 "},
            "silent": ftp_entries(cls.ftp_silent.port),
            "unwritable_report": ftp_entries(cls.ftp_old_report.port),
        }
        cls.stations = {name: stack.enter_context(station_with(**s)) for name, s in scenarios.items()}
        cls.failing = {"wrong_password", "no_cnt", "no_data", "down", "no_host"}

        shutil.copy(ca, cls.stations["no_home"].folder)

        # A report file that cannot be rewritten (a file-size limit below the
        # report's size: EFBIG, even for root) still goes out as it is.
        cls.old_report = b"an older report\r\n" * 40
        with open(os.path.join(cls.stations["unwritable_report"].folder, "zpt.txt"), "wb") as f:
            f.write(cls.old_report)
        cls.stations["unwritable_report"].preexec = limit_file_size(64)
        cls.started = time.monotonic()
        for station in cls.stations.values():
            station.start()

        # A shut-down while an upload waits for a silent server (60 s for
        # its greeting) ends without waiting that out.
        silent = cls.stations["silent"]
        assert wait_for(lambda: cls.ftp_silent.connections > 0, ROUND_TIMEOUT, interval=0.2), "no upload to the silent server"
        cls.silent_alive = silent.proc.poll() is None
        silent.proc.send_signal(signal.SIGTERM)
        cls.silent_rc = silent.wait(timeout=30)

        def two_rounds():
            return (len(cls.ftp.seen("STOR")) >= 2 and len(cls.ftp.uploads) >= 2
                    and len(cls.blog_posts()) >= 2
                    and len(cls.ftp_refusing.seen("PASS")) >= 2
                    and len(cls.ftp_no_cnt.seen("STOR")) >= 2
                    and len(cls.ftp_no_data.seen("STOR")) >= 2
                    and len(cls.ftp_old_report.seen("STOR")) >= 2)
        cls.two_rounds = wait_for(two_rounds, ROUND_TIMEOUT - (time.monotonic() - cls.started), interval=0.2)
        # What /metrics counted meanwhile: a round is counted once its peer
        # has answered, so give the counts a moment (the third round is 30 s away).
        def counted():
            cls.rounds = {name: publish_rounds(port) for name, port in cls.history_ports.items()}
            both, refused = cls.rounds["both"], cls.rounds["wrong_password"]
            return min(both[("microblog", "ok")], both[("ftp", "ok")], refused[("ftp", "failed")]) >= 2
        wait_for(counted, 10, interval=0.2)
        # The report the second round wrote and uploaded (the third is 30 s away).
        cls.local_report = cls.stations["both"].read_file("zpt.txt")
        cls.still_running = {name: s.proc.poll() is None for name, s in cls.stations.items() if name != "silent"}
        cls.exit_codes = {name: s.stop() for name, s in cls.stations.items() if name != "silent"}

    @classmethod
    def blog_posts(cls):
        return [r for r in cls.blog.recorded() if r.method == "POST" and r.path == "/"]

    def test_every_station_ran_two_rounds_and_ended_cleanly(self):
        self.assertTrue(self.two_rounds)
        self.assertEqual(self.still_running, {name: True for name in self.still_running})
        self.assertEqual(self.exit_codes, {name: 0 for name in self.exit_codes})

    def test_a_failing_target_is_told_once_and_no_password_is_printed(self):
        for name, station in self.stations.items():
            with self.subTest(name):
                text = station.stderr.decode("utf-8", "replace")
                for secret in (FTP_PASSWORD, BLOG_PASSWORD, "wrong"):
                    self.assertNotIn(secret, text)
                self.assertNotIn("NetworkError", text)
                # Two rounds or more failed where the target fails: one line.
                self.assertLessEqual(text.count(" failed: "), 1, text)
                self.assertEqual(text.count(" failed: ") == 1, name in self.failing, text)

    def test_metrics_count_each_targets_rounds(self):
        both, refused = self.rounds["both"], self.rounds["wrong_password"]
        self.assertGreaterEqual(both[("microblog", "ok")], 2, both)
        self.assertGreaterEqual(both[("ftp", "ok")], 2, both)
        self.assertEqual((both[("microblog", "failed")], both[("ftp", "failed")]), (0, 0), both)
        # Switched off: listed, never counted.
        self.assertEqual((refused[("microblog", "ok")], refused[("microblog", "failed")]), (0, 0), refused)
        self.assertEqual(refused[("ftp", "ok")], 0, refused)
        self.assertGreaterEqual(refused[("ftp", "failed")], 2, refused)

    def test_shutdown_during_an_upload_does_not_wait_for_the_server(self):
        self.assertTrue(self.silent_alive)
        self.assertEqual(self.silent_rc, 0)

    def test_report_arrives_every_round_with_its_bytes_unchanged(self):
        stores = self.ftp.seen("STOR")
        self.assertEqual([arg for _, arg in stores][:2], ["cnt/zpt.txt", "cnt/zpt.txt"])
        first, second = stores[0][0] - self.started, stores[1][0] - stores[0][0]
        print(f"\nfirst upload {first:.1f} s after the start, second {second:.1f} s later")
        self.assertLess(first, 45)  # 30.1 s by the tick's count; generous for a busy machine
        self.assertGreater(second, 29)
        self.assertLess(second, 45)

        raw = bytes(self.ftp.uploads[1])
        self.assertEqual(raw, self.local_report)
        lines = raw.split(b"\n")
        self.assertEqual(len(lines), 6)
        self.assertEqual(lines[0], b"0\xb0")
        self.assertEqual(lines[1], LOCATION)
        self.assertRegex(lines[2], rb"^\xf2\xe5\xec\xef\xe5\xf0\xe0\xf2\xf3\xf0\xe0 .*\[\d{1,2}:\d\d:\d\d\] = 0 \xd1\xb0$")
        self.assertEqual(lines[3], b"T13 = 0C\xb0, T21 = 0C\xb0")
        self.assertTrue(lines[4].endswith(b"\r") and lines[5] == b"")
        # pyftpdlib stores an ASCII upload with LF line ends.
        self.assertEqual(self.ftp.stored(), raw.replace(b"\r\n", b"\n"))

    def test_upload_speaks_plain_ftp_in_active_ascii_mode(self):
        commands = self.ftp.command_lines()
        first = commands[:commands.index("QUIT") + 1]
        self.assertEqual(first[:2], [f"USER {FTP_USER}", "PASS ****"])
        words = [c.split(" ")[0] for c in first]
        for absent in ("EPRT", "PASV", "EPSV", "MKD", "APPE"):
            self.assertNotIn(absent, words)
        port = next(c for c in first if c.startswith("PORT "))
        self.assertTrue(port.startswith("PORT 127,0,0,1,"), port)
        order = [first.index(c) for c in (port, "TYPE A", "CWD /", "STOR cnt/zpt.txt", "QUIT")]
        self.assertEqual(order, sorted(order), first)
        self.assertEqual(commands.count("QUIT"), len(self.ftp.seen("USER")))  # a new session each time

    def test_failed_uploads_are_tried_again_next_round(self):
        self.assertGreaterEqual(len(self.ftp_refusing.seen("PASS")), 2)
        self.assertEqual(self.ftp_refusing.seen("STOR"), [])
        for server in (self.ftp_refusing, self.ftp_no_cnt, self.ftp_no_data):
            self.assertIsNone(server.stored())
        self.assertEqual(self.ftp_no_data.uploads, [])
        # The old report went out when the new one could not be written.
        self.assertEqual(bytes(self.ftp_old_report.uploads[0]), self.old_report)
        # Down server and empty host: the report is still rewritten.
        for name in ("down", "no_host"):
            self.assertTrue(self.stations[name].read_file("zpt.txt").startswith(b"0\xb0\n" + LOCATION))

    def test_login_sequence(self):
        requests = self.blog.recorded()
        self.assertEqual([r.requestline for r in requests[:4]],
                         ["GET /session/new HTTP/1.1", "POST /session HTTP/1.0", "GET / HTTP/1.1", "GET / HTTP/1.1"])
        login = requests[1]
        self.assertEqual(login.body.decode(), f"authenticity_token={TOKEN_FORM}"
                                              f"&username={BLOG_LOGIN_FORM}&password={BLOG_PASSWORD_FORM}")
        self.assertEqual(login.headers["Content-Type"], "application/x-www-form-urlencoded")
        self.assertEqual(login.cookies(), {"_session": "s1"})
        for r in requests[2:4]:
            self.assertEqual(r.cookies(), {"_session": "s1", "auth_token": "a1"})
        for r in requests:
            self.assertEqual(r.headers["User-Agent"], USER_AGENT)

    def test_each_round_posts_the_status_before_the_upload(self):
        posts = self.blog_posts()
        today = datetime.date.today().strftime("%d:%m:%y")
        pattern = (re.escape(f"authenticity_token={TOKEN_FORM}&tweet[text]=%5B{today}%20")
                   + r"\d\d:\d\d:\d\d\.\d\d\d%5D%20" + re.escape(STATUS_TAIL + EMPTY_STATUS_FIELDS) + "$")
        for post in posts:
            self.assertEqual(post.requestline, "POST / HTTP/1.0")
            self.assertRegex(post.body.decode(), pattern)
            self.assertEqual(post.cookies(), {"_session": "s1", "auth_token": "a1"})
        requests = self.blog.recorded()
        follow_ups = [requests[requests.index(p) + 1].requestline for p in posts if p is not requests[-1]]
        self.assertTrue(all(line == "GET / HTTP/1.1" for line in follow_ups), follow_ups)
        stores = self.ftp.seen("STOR")
        for post, (stored_at, _) in zip(posts, stores):
            self.assertLess(post.time, stored_at)

    def test_no_home_page_means_no_posts(self):
        lines = [r.requestline for r in self.no_home_blog.recorded()]
        self.assertEqual(lines, ["GET /session/new HTTP/1.1", "POST /session HTTP/1.0",
                                 "GET / HTTP/1.1", "GET / HTTP/1.1"])

    def test_only_exactly_1_switches_publishing_on(self):
        self.assertEqual(self.unused_blog.recorded(), [])
        with self.assertRaises(FileNotFoundError):
            self.stations["not_exactly_1"].read_file("zpt.txt")


class StartupLogin(unittest.TestCase):
    """A login that fails with an error ends the program with the
    "Application Error" text and exit code 1."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="nembra-certs-")
        cls.certs = make_certs(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def ends_with_error(self, settings, *expected, error="NetworkError"):
        with station_with(**settings) as station:
            rc = station.start().wait(timeout=60)
            text = station.stderr.decode("utf-8", "replace")
            self.assertEqual(rc, 1, text)
            self.assertIn(f"Exception {error} in module nembra.\r\n", text)
            for part in expected:
                self.assertIn(part, text)
            self.assertNotIn(BLOG_PASSWORD, text)

    def test_service_down(self):
        self.ends_with_error(blog_entries(free_port(), self.certs["ca"]), "/session/new")

    def test_certificates_that_are_refused(self):
        with FakeMicroblog(self.certs["wrong_name"]) as wrong_name, FakeMicroblog(self.certs["server"]) as good:
            cases = {
                "certificate for another name": blog_entries(wrong_name.port, self.certs["ca"]),
                "CA the station does not trust": blog_entries(good.port, self.certs["other_ca"]),
                "system store only": blog_entries(good.port, ""),
            }
            for name, settings in cases.items():
                with self.subTest(name):
                    self.ends_with_error(settings)
            self.assertEqual(good.recorded(), [])
            self.assertEqual(wrong_name.recorded(), [])

    def test_a_port_that_is_no_port_is_named_never_taken_as_443(self):
        with FakeMicroblog(self.certs["server"]) as service:
            for port in ("0", "99999", "$20FB", ""):
                with self.subTest(port):
                    settings = blog_entries(service.port, self.certs["ca"])
                    settings["Twitter_host"] = f"localhost:{port}"
                    self.ends_with_error(settings, f"Twitter_host: 'localhost:{port}'", error="ConvertError")
            self.assertEqual(service.recorded(), [])

    def test_error_status_of_the_login_page(self):
        with FakeMicroblog(self.certs["server"]) as service:
            service.RequestHandlerClass = type("Refusing", (service.RequestHandlerClass,), {
                "do_GET": lambda self: self._answer(503, b"busy")})
            self.ends_with_error(blog_entries(service.port, self.certs["ca"]), "status 503")


if __name__ == "__main__":
    unittest.main()
