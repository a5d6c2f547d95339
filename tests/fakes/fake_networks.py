"""Fakes of the public weather networks for the tests, on loopback.

FakeWeatherNetworks is one HTTPS server that answers for every HTTP network
at its own path, as each network's documentation describes it:
  Weather Underground  GET /weatherstation/updateweatherstation.php  -> "success"
  PWSweather           GET /api/v1/submitwx                          -> "Data Logged ..."
  Met Office WOW       GET /automaticreading                         -> 200
  Windy (API v2)       GET /api/v2/observation/update + Bearer       -> 200
  OpenWeatherMap       POST /data/3.0/measurements?appid=, JSON      -> 204
  AWEKAS (plain HTTP)  GET /eingabe_pruefung.php?val=25 fields       -> "OK"
It checks every parameter the network documents and answers a wrong one with
the network's own error. Accounts (ACCOUNTS below) choose the answer: a known
id with the right key is accepted, a wrong key refused, and the ids "busy"
and "stall" get 429 and an answer held back until the fake closes.

FakeAprsIs is an APRS-IS server for CWOP: a banner, the login line, the
"# logresp" answer, then the packets, kept as bytes."""

import hashlib
import http.server
import json
import re
import socket
import ssl
import threading
import time
import urllib.parse

WU_PATH = "/weatherstation/updateweatherstation.php"
PWS_PATH = "/api/v1/submitwx"
WOW_PATH = "/automaticreading"
WINDY_PATH = "/api/v2/observation/update"

# id -> key, per network; "busy" and "stall" take any key.
ACCOUNTS = {
    "wu": {"KXXTOWN12": "wu-key&1"},
    "pwsweather": {"PWSTATION": "pws key", "PWSTATION2": "pws key"},
    "wow": {"1234abcd": "123456"},
    "windy": {"st-1": "windy-pass"},
    "owm": {"5ed21a12cd": "owm-key"},  # station id -> API key
}
OWM_PATH = "/data/3.0/measurements"
AWEKAS_PATH = "/eingabe_pruefung.php"
AWEKAS_ACCOUNTS = {"awuser": "aw pass"}

DATEUTC = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\Z")
NUMBER = re.compile(r"-?\d+(\.\d)?\Z")


class Upload:
    def __init__(self, network, handler, query):
        self.time = time.monotonic()
        self.network = network
        self.path = handler.path
        self.headers = handler.headers
        self.query = query

    def __repr__(self):
        return f"<{self.network} {self.path}>"


def _one_each(raw):
    """The query as {name: value}; a name given twice is a fault."""
    pairs = urllib.parse.parse_qsl(raw, keep_blank_values=True, strict_parsing=True)
    query = dict(pairs)
    if len(query) != len(pairs):
        raise ValueError("a parameter given twice")
    return query


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _answer(self, status, body=""):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path, _, raw = self.path.partition("?")
        network = {WU_PATH: "wu", PWS_PATH: "pwsweather", WOW_PATH: "wow", WINDY_PATH: "windy",
                   AWEKAS_PATH: "awekas"}.get(path)
        if network is None:
            return self._answer(404, "not found")
        try:
            query = _one_each(raw)
        except ValueError as e:
            self.server.faults.append(f"{network}: {e}: {raw}")
            return self._answer(400, "bad query")
        self.server.record(Upload(network, self, query))
        getattr(self, "_" + network)(query)

    def do_POST(self):
        path, _, raw = self.path.partition("?")
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if path != OWM_PATH:
            return self._answer(404, "not found")
        try:
            query = _one_each(raw)
            measurements = json.loads(body)
            assert isinstance(measurements, list) and len(measurements) == 1, "one measurement"
            query.update(measurements[0])
        except (ValueError, AssertionError) as e:
            self.server.faults.append(f"owm: {e}: {body!r}")
            return self._answer(400, '{"code":400001,"message":"Bad request"}')
        self.server.record(Upload("owm", self, query))
        if self.headers.get("Content-Type") != "application/json":
            self._fault("owm", query, "Content-Type")
        for name in set(query) - {"appid", "station_id", "dt", "temperature", "humidity", "dew_point"}:
            self._fault("owm", query, f"unknown field {name}")
        if not isinstance(query.get("dt"), int) or abs(query["dt"] - time.time()) > 600:
            self._fault("owm", query, "dt is not now in UTC seconds")
        if not isinstance(query.get("temperature"), (int, float)):
            self._fault("owm", query, "temperature")
        if self._hold_if(query.get("station_id")):
            return
        if ACCOUNTS["owm"].get(query.get("station_id")) != query.get("appid"):
            return self._answer(401, '{"cod":401, "message": "Invalid API key. Please see '
                                     'https://openweathermap.org/faq#error401 for more info."}')
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def _hold_if(self, station):
        """The ids that test the station's patience: 429, or no answer for a minute."""
        if station == "busy":
            self._answer(429, "Too Many Requests")
            return True
        if station == "stall":
            self.server.closing.wait(60)
            return True
        return False

    def _fault(self, network, query, what):
        self.server.faults.append(f"{network}: {what}: {query}")

    def _pws_fields(self, network, query, extra):
        expected = {"ID", "PASSWORD", "dateutc", "tempf", "action", "softwaretype", "humidity", "dewptf"}
        for name in set(query) - expected:
            self._fault(network, query, f"unknown parameter {name}")
        if query.get("action") != "updateraw":
            self._fault(network, query, "action is not updateraw")
        if not DATEUTC.match(query.get("dateutc", "")):
            self._fault(network, query, "dateutc is no UTC time")
        if not NUMBER.match(query.get("tempf", "")):
            self._fault(network, query, "tempf is no number with tenths")
        if not query.get("softwaretype", "").startswith("nembra "):
            self._fault(network, query, "softwaretype")

    def _wu(self, query):
        self._pws_fields("wu", query, ())
        if self._hold_if(query.get("ID")):
            return
        if ACCOUNTS["wu"].get(query.get("ID")) != query.get("PASSWORD"):
            return self._answer(200, "INVALIDPASSWORDID|Password or key and/or id are incorrect\n")
        self._answer(200, "success\n")

    def _pwsweather(self, query):
        self._pws_fields("pwsweather", query, ())
        if self._hold_if(query.get("ID")):
            return
        if ACCOUNTS["pwsweather"].get(query.get("ID")) != query.get("PASSWORD"):
            return self._answer(200, "ERROR: Not a vailid Station ID or Password\n")
        self._answer(200, "Data Logged and posted in METAR mirror.\n")

    def _awekas(self, query):
        fields = query.get("val", "").split(";")
        if len(fields) != 25:
            self._fault("awekas", query, f"{len(fields)} fields, not 25")
            return self._answer(200, "Fehler")
        query.update(user=fields[0], temperature=fields[4], humidity=fields[5], software=fields[22],
                     longitude=fields[23], latitude=fields[24])
        if not re.fullmatch(r"\d\d\.\d\d\.\d{4}", fields[2]) or not re.fullmatch(r"\d\d:\d\d", fields[3]):
            self._fault("awekas", query, "date or time")
        if not NUMBER.match(fields[4]):
            self._fault("awekas", query, "temperature")
        password = AWEKAS_ACCOUNTS.get(fields[0])
        if password is None or hashlib.md5(password.encode()).hexdigest() != fields[1]:
            return self._answer(200, "Benutzer/Passwort Fehler")
        self._answer(200, "OK")

    def _wow(self, query):
        expected = {"siteid", "siteAuthenticationKey", "dateutc", "softwaretype", "tempf", "humidity", "dewptf"}
        for name in set(query) - expected:
            self._fault("wow", query, f"unknown parameter {name}")
        if not DATEUTC.match(query.get("dateutc", "")) or not NUMBER.match(query.get("tempf", "")):
            self._fault("wow", query, "dateutc or tempf")
        if not re.fullmatch(r"\d{6}", query.get("siteAuthenticationKey", "")):
            self._fault("wow", query, "the site authentication key is not 6 digits")
        if self._hold_if(query.get("siteid")):
            return
        if ACCOUNTS["wow"].get(query.get("siteid")) != query.get("siteAuthenticationKey"):
            return self._answer(403, "Forbidden")
        self._answer(200, "")

    def _windy(self, query):
        expected = {"id", "time", "temp", "humidity", "dewpoint"}
        for name in set(query) - expected:
            self._fault("windy", query, f"unknown parameter {name}")
        if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", query.get("time", "")):
            self._fault("windy", query, "time is not ISO 8601 UTC")
        if not NUMBER.match(query.get("temp", "")):
            self._fault("windy", query, "temp")
        if self._hold_if(query.get("id")):
            return
        bearer = self.headers.get("Authorization", "")
        if ACCOUNTS["windy"].get(query.get("id")) is None or bearer != "Bearer " + ACCOUNTS["windy"][query["id"]]:
            return self._answer(401, '{"errors":["Invalid station password"]}')
        self._answer(200, '{"result":"OK"}')


class FakeWeatherNetworks(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, cert=None):
        """Plain HTTP without a certificate (AWEKAS)."""
        super().__init__(("127.0.0.1", 0), Handler)
        if cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*cert)
            self.socket = context.wrap_socket(self.socket, server_side=True)
        self.lock = threading.Lock()
        self.uploads = []
        self.faults = []
        self.closing = threading.Event()

    @property
    def port(self):
        return self.server_address[1]

    def record(self, upload):
        with self.lock:
            self.uploads.append(upload)

    def seen(self, network, station=None):
        with self.lock:
            return [u for u in self.uploads if u.network == network
                    and station in (None, u.query.get("ID", u.query.get("siteid", u.query.get("id",
                                                                                    u.query.get("station_id",
                                                                                                u.query.get("user"))))))]

    def handle_error(self, request, client_address):
        pass  # a client that drops the connection

    def __enter__(self):
        threading.Thread(target=self.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.closing.set()
        self.shutdown()
        self.server_close()


class FakeAprsIs:
    """APRS-IS on loopback: "# aprsc" banner, then for the login line
    "user CALL pass CODE vers NAME VERSION" the answer "# logresp CALL
    verified|unverified, server T2TEST"; a passcode other than -1 is
    verified only when it is PASSCODE. Keeps each session's login line and
    packets as bytes."""

    PASSCODE = "23456"

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.sessions = []  # (login bytes, [packet bytes])
        self.faults = []

    def _serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._session, args=(conn,), daemon=True).start()

    def _session(self, conn):
        with conn:
            conn.settimeout(10)
            conn.sendall(b"# aprsc 2.1.14-g5e4f7b5 17 Dec 2026 04:51:49 GMT T2TEST 127.0.0.1:14580\r\n")
            reader = conn.makefile("rb")
            login = reader.readline()
            packets = []
            with self.lock:
                self.sessions.append((login, packets))
            match = re.fullmatch(rb"user (\S+) pass (-?\d+) vers (\S+) (\S+)\r\n", login)
            if not match:
                self.faults.append(f"login line {login!r}")
                return
            call, code = match.group(1).decode(), match.group(2).decode()
            verified = code == self.PASSCODE
            conn.sendall(f"# logresp {call} {'verified' if verified else 'unverified'}, server T2TEST\r\n".encode())
            try:
                for line in reader:
                    with self.lock:
                        packets.append(line)
            except OSError:
                pass

    def logins(self):
        with self.lock:
            return [login for login, _ in self.sessions]

    def packets(self):
        with self.lock:
            return [p for _, packets in self.sessions for p in packets]

    def __enter__(self):
        threading.Thread(target=self._serve, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.listener.close()
